#pragma once

// Drives the main window through its real widgets: finds them by object name, answers
// modal boxes and dialogs from a timer, and waits for searches.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "ResultTree.h"

#include <functional>
#include <optional>

namespace WindowDriver {

template <typename T> T* widget(QWidget* pWindow, const char* pName)
{
    T* p = pWindow->findChild<T*>(QString::fromLatin1(pName));
    if (!p)
        qFatal("no widget %s", pName);
    return p;
}

// The result view.
inline ResultTree tree(QWidget* pWindow)
{
    return ResultTree(widget<QTreeView>(pWindow, "twDupFile"));
}

// What a modal box showed, and which of its buttons was pressed.
struct BoxSeen
{
    bool bSeen = false;
    QString strTitle;
    QString strText;
    QStringList listButtons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QObject guard; // ends the wait for a box when this goes out of scope
};

// Hands each modal widget that appears to pHandle (from the event loop it runs) until
// pHandle takes one (returns true); gives up after iTimeoutMs (a minute: slow builds, such as
// the sanitizer one, take their time) or when pContext is destroyed.
inline void whenModal(QObject* pContext, std::function<bool(QWidget*)> pHandle, int iTimeoutMs = 60000)
{
    const QDeadlineTimer deadline(iTimeoutMs);
    QTimer::singleShot(10, pContext, [pContext, pHandle, deadline] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (pModal && pHandle(pModal))
            return;
        if (!deadline.hasExpired())
            whenModal(pContext, pHandle, int(qMax<qint64>(1, deadline.remainingTime())));
    });
}

// The button of a message box with that text, or null.
inline QAbstractButton* buttonOf(QMessageBox* pBox, const QString& strText)
{
    for (QAbstractButton* pButton : pBox->buttons()) {
        if (pButton->text() == strText)
            return pButton;
    }
    return nullptr;
}

// What a modal box says (its text), or the action report (its summary); nothing for other dialogs.
inline std::optional<QString> textOf(QWidget* pModal)
{
    if (QMessageBox* pBox = qobject_cast<QMessageBox*>(pModal))
        return pBox->text();
    if (pModal->objectName() == QLatin1String("ActionReportDlg"))
        return pModal->findChild<QLabel*>(QStringLiteral("lbSummary"))->text();
    return std::nullopt;
}

// Records the next message box that has a button with the given text, and presses it.
inline void answerBox(BoxSeen& seen, const QString& strButton)
{
    whenModal(&seen.guard, [&seen, strButton](QWidget* pModal) {
        QMessageBox* pBox = qobject_cast<QMessageBox*>(pModal);
        QAbstractButton* pPress = pBox ? buttonOf(pBox, strButton) : nullptr;
        if (!pPress)
            return false;
        QStringList listButtons;
        for (QAbstractButton* pButton : pBox->buttons())
            listButtons.append(pButton->text());
        seen.bSeen = true;
        seen.strTitle = pBox->windowTitle();
        seen.strText = pBox->text();
        seen.icon = pBox->icon();
        seen.listButtons = listButtons;
        pPress->click();
        return true;
    });
}

// Presses Enter on each of the next iCount modal boxes and dialogs, as a user who takes every
// default; records their texts (a report dialog gives its summary and list).
struct EnterSeen
{
    QStringList listTexts;
    QObject guard;
};

inline void pressEnter(EnterSeen& seen, int iCount)
{
    if (iCount <= 0)
        return;
    whenModal(&seen.guard, [&seen, iCount](QWidget* pModal) {
        const std::optional<QString> text = textOf(pModal);
        if (!text)
            return false;
        seen.listTexts.append(*text);
        QTest::keyClick(pModal, Qt::Key_Return);
        pressEnter(seen, iCount - 1);
        return true;
    });
}

// Answers the next modal boxes and dialogs in the order given, one at a time: "enter" takes
// the default of whatever comes, any other answer presses the message box's button of that
// text. One watcher for the whole sequence, so that no answer is given to a box meant for
// another (separate watchers polling side by side take boxes in whatever order their timers
// fire). Records the texts seen; an unexpected box is left open until the deadline.
struct AnswersSeen
{
    QStringList listTexts;
    QObject guard;
};

inline void answerInTurn(AnswersSeen& seen, const QStringList& listAnswers)
{
    if (listAnswers.isEmpty())
        return;
    whenModal(&seen.guard, [&seen, listAnswers](QWidget* pModal) {
        const QString strAnswer = listAnswers.first();
        const std::optional<QString> text = textOf(pModal);
        if (!text)
            return false;
        QMessageBox* pBox = qobject_cast<QMessageBox*>(pModal);
        QAbstractButton* pPress =
            pBox && strAnswer != QLatin1String("enter") ? buttonOf(pBox, strAnswer) : nullptr;
        if (!pPress && strAnswer != QLatin1String("enter"))
            return false;
        seen.listTexts.append(*text);
        if (pPress)
            pPress->click();
        else
            QTest::keyClick(pModal, Qt::Key_Return);
        answerInTurn(seen, listAnswers.mid(1));
        return true;
    });
}

// Records the next action report and closes it.
struct ReportSeen
{
    bool bSeen = false;
    QString strSummary;
    QString strDetails;
    QObject guard;
};

inline void answerReport(ReportSeen& seen)
{
    whenModal(&seen.guard, [&seen](QWidget* pModal) {
        if (pModal->objectName() != QLatin1String("ActionReportDlg"))
            return false;
        seen.bSeen = true;
        seen.strSummary = pModal->findChild<QLabel*>(QStringLiteral("lbSummary"))->text();
        seen.strDetails = pModal->findChild<QPlainTextEdit*>(QStringLiteral("teDetails"))->toPlainText();
        pModal->findChild<QPushButton*>(QStringLiteral("btOk"))->click();
        return true;
    });
}

inline void click(QAbstractButton* pButton)
{
    QTest::mouseClick(pButton, Qt::LeftButton);
}

// A menu entry of a menu button by its caption; null when there is none.
inline QAction* menuAction(QWidget* pWindow, const char* pButton, const QString& strEntry)
{
    QToolButton* pTool = widget<QToolButton>(pWindow, pButton);
    for (QAction* pAction : pTool->menu()->actions()) {
        if (pAction->text() == strEntry)
            return pAction;
    }
    return nullptr;
}

// Triggers a menu entry of a menu button by its caption.
inline bool trigger(QWidget* pWindow, const char* pButton, const QString& strEntry)
{
    QAction* pAction = menuAction(pWindow, pButton, strEntry);
    if (pAction)
        pAction->trigger();
    return pAction != nullptr;
}

inline QStringList menuEntries(QWidget* pWindow, const char* pButton)
{
    QStringList list;
    for (QAction* pAction : widget<QToolButton>(pWindow, pButton)->menu()->actions())
        list.append(pAction->text());
    return list;
}

inline QStringList listEntries(QWidget* pWindow)
{
    QStringList list;
    QListWidget* pList = widget<QListWidget>(pWindow, "lwPathList");
    for (int i = 0; i < pList->count(); ++i)
        list.append(pList->item(i)->text());
    return list;
}

// Starts a search with the start button and waits until the window is idle again, in an event
// loop like the program's own (looking a hundred times a second, not spinning).
inline bool search(QWidget* pWindow, int iTimeoutMs = 30000)
{
    QPushButton* pStart = widget<QPushButton>(pWindow, "btStartFind");
    click(pStart);
    if (pStart->isEnabled())
        return false;
    const QDeadlineTimer deadline(iTimeoutMs);
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (pStart->isEnabled() || deadline.hasExpired())
            loop.quit();
    });
    check.start(10);
    loop.exec();
    return pStart->isEnabled();
}

// The status line's text label (the other label of the status bar holds the busy animation).
inline QLabel* statusLabel(QWidget* pWindow)
{
    return widget<QStatusBar>(pWindow, "sbBar")->findChild<QLabel*>("lbStep");
}

} // namespace WindowDriver

#include <QFileDialog>

namespace WindowDriver {

// Answers the next file dialog with a path (or cancels it when strPath is empty), and
// confirms replacing an existing file when the dialog asks.
struct DialogSeen
{
    bool bSeen = false;
    QString strTitle;
    QString strDirectory; // where the dialog opened
    QString strProposed;  // the file it proposed, for a save dialog
    QObject guard;
};

inline void answerFileDialog(DialogSeen& seen, const QString& strPath)
{
    whenModal(&seen.guard, [&seen, strPath](QWidget* pModal) {
        QFileDialog* pDialog = qobject_cast<QFileDialog*>(pModal);
        if (!pDialog)
            return false;
        seen.bSeen = true;
        seen.strTitle = pDialog->windowTitle();
        seen.strDirectory = pDialog->directory().absolutePath();
        seen.strProposed = pDialog->selectedFiles().value(0);
        if (strPath.isEmpty()) {
            pDialog->reject();
            return true;
        }
        whenModal(&seen.guard, [](QWidget* pAsk) {
            QMessageBox* pBox = qobject_cast<QMessageBox*>(pAsk);
            if (pBox && pBox->button(QMessageBox::Yes))
                pBox->button(QMessageBox::Yes)->click();
            return pBox != nullptr;
        });
        if (pDialog->fileMode() == QFileDialog::Directory) {
            pDialog->setDirectory(strPath);
        } else {
            // The name field takes a whole path, whatever folder the dialog shows.
            QLineEdit* pName = pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (pName)
                pName->setText(strPath);
            else
                pDialog->selectFile(strPath);
        }
        static_cast<QDialog*>(pDialog)->accept(); // QFileDialog::accept, which checks the choice
        return !pDialog->isVisible();             // try again while the dialog has not taken it
    });
}

} // namespace WindowDriver
