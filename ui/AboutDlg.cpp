/*
 * Fills the About box from values fixed at build time. The constructor puts two generated texts
 * into the form: a link line for the home page and an HTML page with notice, build details,
 * contacts and history. Both come from static functions that use no dialog state, so they can be
 * called without a window.
 */
#include "AboutDlg.h"
#include "ui_AboutDlg.h"

#include "BuildInfo.h"

#include <QStringList>

AboutDlg::AboutDlg(QWidget* parent) : QDialog(parent), ui(new Ui::AboutDlg)
{
    ui->setupUi(this);
    // Without a home page set at build time there is no line for one.
    ui->lb5->setText(homePageLine());
    ui->lb5->setVisible(!homePageLine().isEmpty());
    ui->teCopyright->setHtml(copyrightHtml());
    // This replaces the whole set of flags, so Qt::Dialog has to be named again to keep the window
    // a dialog.
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    ui->lb2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The version comes from the build, where it is written once.
    ui->lb2->setText(tr("Kelvra重复文件清理 v%1").arg(QLatin1String(TWINSIFT_VERSION)));
}

AboutDlg::~AboutDlg()
{
    // Frees only the form's structure of pointers; the widgets are children of the dialog and go
    // with it.
    delete ui;
}

QString AboutDlg::homePageLine()
{
    // Escaping also covers double quotes, which would otherwise end the href attribute early. Both
    // %1 below are filled with this text.
    const QString strUrl = QString::fromUtf8(TWINSIFT_HOMEPAGE).toHtmlEscaped();
    if (strUrl.isEmpty())
        return QString();
    return tr("主页： ") + QStringLiteral("<a href=\"%1\">%1</a>").arg(strUrl);
}

QString AboutDlg::copyrightHtml()
{
    // What this build is and where it was tested; contacts only where the build names them.
    QStringList listLines = {
        tr("操作前请做好数据备份，数据无价，请谨慎操作。"),
        QString(),
        tr("本版本为 %1 构建（Qt %2），在 %3 上测试。")
            .arg(QString::fromUtf8(TWINSIFT_BUILT_ON), QString::fromLatin1(qVersion()),
                 QString::fromUtf8(TWINSIFT_TESTED_ON)),
        tr("许可：专有软件，保留所有权利。"),
    };
    if (!QString::fromUtf8(TWINSIFT_EMAIL).isEmpty())
        listLines.append(tr("邮箱：") + QString::fromUtf8(TWINSIFT_EMAIL));
    // The account decides whether the line appears; the service name is only its label.
    if (!QString::fromUtf8(TWINSIFT_IM_ACCOUNT).isEmpty())
        listLines.append(QString::fromUtf8(TWINSIFT_IM_SERVICE) + tr("：") +
                         QString::fromUtf8(TWINSIFT_IM_ACCOUNT));
    listLines += {
        QString(),
        tr("版本历史"),
        tr("v1.2（2020-11-26）"),
        tr("    1）增加目录拖放。"),
        QString(),
        tr("v1.1（2020-10-31）"),
        tr("    1)修复“选择重复文件”中有漏选的BUG。"),
        tr("    2)修复“处理选择文件”中有漏处理的BUG。"),
        tr("    3)修复“添加路径”有时无法添加两个不同路径的BUG。"),
        QString(),
        tr("v1.0（2020-08-31）"),
        tr("    1)发布第一个release版本"),
    };
    const QString strMargins = QStringLiteral("margin-top:0px; margin-bottom:0px; margin-left:0px; "
                                              "margin-right:0px; -qt-block-indent:0; text-indent:0px;");
    // The pre-wrap rule keeps the leading spaces that indent the history entries, which HTML would
    // otherwise collapse.
    QString strHtml = QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
        "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
        "p, li { white-space: pre-wrap; }\n"
        "</style></head><body style=\" font-family:'微软雅黑'; font-size:10pt; font-weight:400; "
        "font-style:normal;\">\n");
    // Entries are plain text, escaped here, so markup in one would show as typed. An empty entry
    // becomes a blank paragraph.
    for (const QString& strLine : listLines) {
        if (strLine.isEmpty())
            strHtml += QStringLiteral("<p style=\"-qt-paragraph-type:empty; %1 font-family:'SimSun'; "
                                      "font-size:9pt;\"><br /></p>\n")
                           .arg(strMargins);
        else
            strHtml += QStringLiteral("<p style=\" %1\"><span style=\" font-family:'SimSun'; "
                                      "font-size:9pt;\">%2</span></p>\n")
                           .arg(strMargins, strLine.toHtmlEscaped());
    }
    strHtml += QStringLiteral("</body></html>");
    return strHtml;
}
