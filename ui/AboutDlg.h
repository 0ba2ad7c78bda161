#pragma once

#include <QDialog>

namespace Ui {
class AboutDlg;
}

// The About box: picture, name and version, home page, safety notice, contacts and history.
class AboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDlg(QWidget* parent = nullptr);
    ~AboutDlg() override;

    static QString homePageLine();
    static QString copyrightHtml();

private:
    Ui::AboutDlg* ui;
};
