#include "Messages.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace Messages {
void inform(QWidget* pParent, const QString& strText)
{
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("MainWindow", "提示"), strText,
                    QMessageBox::NoButton, pParent);
    box.addButton(QCoreApplication::translate("MainWindow", "确定"), QMessageBox::AcceptRole);
    box.exec();
}
} // namespace Messages
