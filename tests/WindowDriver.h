#pragma once

// Drives the main window through its real widgets: finds them by object name, answers
// modal boxes and dialogs from a timer, and waits for searches.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace WindowDriver {

template <typename T> T* widget(QWidget* pWindow, const char* pName)
{
    T* p = pWindow->findChild<T*>(QString::fromLatin1(pName));
    if (!p)
        qFatal("no widget %s", pName);
    return p;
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

// Once a modal widget appears, hands it to pHandle (from the event loop it runs);
// gives up after a few seconds or when pContext is destroyed.
inline void whenModal(QObject* pContext, std::function<void(QWidget*)> pHandle, int iTries = 500)
{
    QTimer::singleShot(10, pContext, [pContext, pHandle, iTries] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (pModal)
            pHandle(pModal);
        else if (iTries > 0)
            whenModal(pContext, pHandle, iTries - 1);
    });
}

// Records the next message box and presses the button with the given text.
inline void answerBox(BoxSeen& seen, const QString& strButton)
{
    whenModal(&seen.guard, [&seen, strButton](QWidget* pModal) {
        QMessageBox* pBox = qobject_cast<QMessageBox*>(pModal);
        if (!pBox)
            return;
        seen.bSeen = true;
        seen.strTitle = pBox->windowTitle();
        seen.strText = pBox->text();
        seen.icon = pBox->icon();
        for (QAbstractButton* pButton : pBox->buttons()) {
            seen.listButtons.append(pButton->text());
        }
        for (QAbstractButton* pButton : pBox->buttons()) {
            if (pButton->text() == strButton) {
                pButton->click();
                return;
            }
        }
    });
}

inline void click(QAbstractButton* pButton)
{
    QTest::mouseClick(pButton, Qt::LeftButton);
}

// Triggers a menu entry of a menu button by its caption.
inline bool trigger(QWidget* pWindow, const char* pButton, const QString& strEntry)
{
    QToolButton* pTool = widget<QToolButton>(pWindow, pButton);
    for (QAction* pAction : pTool->menu()->actions()) {
        if (pAction->text() == strEntry) {
            pAction->trigger();
            return true;
        }
    }
    return false;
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

// Starts a search with the start button and waits until the window is idle again.
inline bool search(QWidget* pWindow, int iTimeoutMs = 30000)
{
    QPushButton* pStart = widget<QPushButton>(pWindow, "btStartFind");
    click(pStart);
    if (pStart->isEnabled())
        return false;
    QDeadlineTimer deadline(iTimeoutMs);
    while (!pStart->isEnabled() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return pStart->isEnabled();
}

} // namespace WindowDriver
