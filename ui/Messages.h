#pragma once

class QString;
class QWidget;

namespace Messages {
// A plain notice: a box titled "提示" with one button "确定".
void inform(QWidget* pParent, const QString& strText);
// A yes/no question titled "确认"; Escape answers no.
bool confirm(QWidget* pParent, const QString& strText, bool bDefaultYes = true);
} // namespace Messages
