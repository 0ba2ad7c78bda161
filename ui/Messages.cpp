/*
 * Shows modal boxes whose buttons are added by hand, so their captions come from this program's
 * own translation contexts; each call returns once the user has answered.
 */
#include "Messages.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace Messages {
void inform(QWidget* pParent, const QString& strText)
{
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("MainWindow", "提示"), strText,
                    QMessageBox::NoButton, pParent);
    box.addButton(QCoreApplication::translate("MainWindow", "确定"), QMessageBox::AcceptRole);
    box.exec();
}

bool confirm(QWidget* pParent, const QString& strText, bool bDefaultYes)
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("ActionFlow", "确认"), strText,
                    QMessageBox::NoButton, pParent);
    QPushButton* pYes = box.addButton(QCoreApplication::translate("ActionFlow", "是"), QMessageBox::YesRole);
    QPushButton* pNo = box.addButton(QCoreApplication::translate("ActionFlow", "否"), QMessageBox::NoRole);
    box.setDefaultButton(bDefaultYes ? pYes : pNo);
    box.setEscapeButton(pNo);
    box.exec();
    // The clicked button is compared because exec() gives no standard button's value for buttons
    // added by hand.
    return box.clickedButton() == pYes;
}
} // namespace Messages
