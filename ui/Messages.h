#pragma once

class QString;
class QWidget;

// The window's plain notices: a box titled "提示" with one button "确定".
namespace Messages {
void inform(QWidget* pParent, const QString& strText);
} // namespace Messages
