#pragma once

#include "actions/CProtectedFolders.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QWidget;
class WindowState;

// The folders to search, as the window lists them: a line to type or choose a folder in, the
// list (its order the priority of "按目录顺序保留", a ticked entry a protected folder; one entry
// selected at a time) and its buttons; a protected entry is removed only when the user says so
// again. Says changed() when the list or its ticks changed, protectionChanged() when the
// protected folders did (a tick, or a protected entry removed).
class FolderList : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QLineEdit* pPath;
        QListWidget* pList;
        QAbstractButton* pChoose;
        QAbstractButton* pAdd;
        QAbstractButton* pRemove;
        QAbstractButton* pUp;
        QAbstractButton* pDown;
    };
    // Messages open over pParent; a chooser opens where state remembers.
    FolderList(const Widgets& widgets, WindowState& state, QWidget* pParent);

    // The entries as the settings hold them, replacing any; says nothing.
    void load(const QStringList& listPaths, const QStringList& listProtected);
    // The folders as they are written in the list, in its order.
    QStringList paths() const;
    QStringList protectedPaths() const;
    const CProtectedFolders& protection() const { return m_protected; }
    // Each listed folder on its own, in the list's order.
    QList<CProtectedFolders> eachFolder() const;
    bool isEmpty() const;

    // Adds a folder, unless it is not one or is listed already (by identity): then says why.
    bool add(const QString& strPath);
    // A folder dropped on the window: shown in the line, then added.
    void addDropped(const QString& strPath);
    // Protects a folder: ticks its entry, adding the entry when it is not listed.
    void protect(const QString& strFolder);

signals:
    void changed();
    void protectionChanged();

private:
    QListWidgetItem* newItem(const QString& strPath, bool bProtected);
    void choose();
    void addTyped();
    void removeSelected();
    void move(int iBy);
    void onItemChanged();
    void showInfo(const QString& strText);

    Widgets m_widgets;
    WindowState& m_state;
    QWidget* m_pParent;
    CProtectedFolders m_protected;
};
