/*
 * Prints search results to standard output as they arrive, either as tab-separated lines or as one
 * JSON document written piece by piece. Each group method writes its group at once, and in JSON
 * nextGroup() first puts down the opening or the comma. Stage texts go straight out as text, but
 * in JSON only the last is kept, for finish() to print. finish() closes the document, so it has to
 * come once, after the last group. Output may sit in stdout's buffer, so call flush() before
 * trusting error().
 */
#include "SearchOutput.h"

#include "base/CPath.h"
#include "record/CFileInfo.h"

#include <cerrno>
#include <cstdio>

namespace {
QByteArray pathText(const QString& strPath)
{
    // In JSON this text is quoted by json() on top, so a reader undoes the JSON escapes first and
    // the path escapes second.
    return CPath::escaped(strPath).toUtf8();
}

// A JSON string; the texts are UTF-8 already, control characters escaped as \u00XX.
QByteArray json(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            // A quote or backslash keeps its character behind a backslash: a"b comes out as
            // "a\"b".
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
            out += buffer;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

QByteArray json(const QString& strText)
{
    return json(strText.toUtf8());
}

const char* kindName(CFolderGroup::Kind kind)
{
    // Both kinds of folder copies share the name "folders"; folderGroup() tells them apart with
    // "match".
    return kind == CFolderGroup::KeptElsewhere ? "deletable-folder" : "folders";
}
} // namespace

void SearchOutput::write(const QByteArray& data)
{
    // A short count is a failed write. Only the first error is kept, yet later data is still
    // tried. EIO stands in when errno is 0, as error() would otherwise report success.
    if (std::fwrite(data.constData(), 1, size_t(data.size()), stdout) != size_t(data.size()) && m_iError == 0)
        m_iError = errno ? errno : EIO;
}

void SearchOutput::line(const QByteArray& data)
{
    write(data + '\n');
}

void SearchOutput::flush()
{
    // Data that write() handed over without trouble may fail only here, when the buffer is
    // emptied.
    if (std::fflush(stdout) != 0 && m_iError == 0)
        m_iError = errno ? errno : EIO;
}

void SearchOutput::stage(const QString& strText)
{
    // The document holds results only; the stages are for people watching a terminal.
    if (m_bJson) {
        m_strLastStage = strText;
        return;
    }
    line(strText.toUtf8());
    flush();
}

void SearchOutput::nextGroup()
{
    // The first group opens the document and its array, each later one adds a comma. finish()
    // reads the same flag to see whether the array was opened.
    write(m_bFirstGroup ? QByteArray("{\"groups\": [\n") : QByteArray(",\n"));
    m_bFirstGroup = false;
}

void SearchOutput::fileGroup(const QString& strTitle, const QList<CFileInfo*>& listFiles)
{
    if (!m_bJson) {
        line(CPath::escaped(strTitle).toUtf8());
        // Without a digest the line still ends in its tab, so the columns stay the same; the JSON
        // below leaves "md5" out instead.
        for (const CFileInfo* pFileInfo : listFiles)
            line('\t' + pathText(pFileInfo->fullPath()) + '\t' + QByteArray::number(pFileInfo->iFileSize) +
                 '\t' + pFileInfo->strFullMD5.toLatin1());
        return;
    }
    nextGroup();
    QByteArray out = "{\"kind\": \"files\", \"title\": " + json(strTitle) + ", \"members\": [";
    for (int i = 0; i < listFiles.size(); ++i) {
        const CFileInfo* pFileInfo = listFiles[i];
        // The QByteArray around the literal is needed: two plain literals cannot be joined with +.
        out += (i ? ", " : "") + QByteArray("{\"path\": ") + json(pathText(pFileInfo->fullPath())) +
               ", \"size\": " + QByteArray::number(pFileInfo->iFileSize);
        if (!pFileInfo->strFullMD5.isEmpty())
            out += ", \"md5\": " + json(pFileInfo->strFullMD5);
        out += '}';
    }
    write(out + "]}");
}

void SearchOutput::folderGroup(const CFolderGroup& group)
{
    if (!m_bJson) {
        line(CPath::escaped(group.title()).toUtf8());
        for (const CFolderGroup::Member& member : group.listMembers)
            line('\t' + pathText(member.folder.strPath) + '\t' + QByteArray::number(member.iBytes) + '\t' +
                 QByteArray::number(member.iFiles));
        // Where a deletable folder's files are kept: two tabs, the folder, how many are there.
        for (const CFolderGroup::Copies& copies : group.listCopies)
            line("\t\t" + pathText(copies.strPath) + '\t' + QByteArray::number(copies.iFiles));
        return;
    }
    nextGroup();
    QByteArray out = QByteArray("{\"kind\": \"") + kindName(group.kind) + "\"";
    // "match" is written only for folder copies, to say whether the files' places counted or just
    // their content.
    if (group.kind != CFolderGroup::KeptElsewhere)
        out += group.kind == CFolderGroup::SameFiles ? ", \"match\": \"layout\"" : ", \"match\": \"content\"";
    out += ", \"title\": " + json(group.title()) + ", \"freed\": " + QByteArray::number(group.freedBytes()) +
           ", \"members\": [";
    for (int i = 0; i < group.listMembers.size(); ++i) {
        const CFolderGroup::Member& member = group.listMembers[i];
        out += (i ? ", " : "") + QByteArray("{\"path\": ") + json(pathText(member.folder.strPath)) +
               ", \"size\": " + QByteArray::number(member.iBytes) +
               ", \"files\": " + QByteArray::number(member.iFiles) + '}';
    }
    out += ']';
    // A deletable folder has "copies" even when the list is empty, so a reader can rely on the key
    // for that kind.
    if (group.kind == CFolderGroup::KeptElsewhere) {
        out += ", \"copies\": [";
        for (int i = 0; i < group.listCopies.size(); ++i)
            out += (i ? ", " : "") + QByteArray("{\"path\": ") + json(pathText(group.listCopies[i].strPath)) +
                   ", \"files\": " + QByteArray::number(group.listCopies[i].iFiles) + '}';
        out += ']';
    }
    write(out + '}');
}

void SearchOutput::pictureGroup(const CPictureGroup& group)
{
    if (!m_bJson) {
        line(CPath::escaped(group.title()).toUtf8());
        // Every member has to carry a valid pFileInfo, as path and size are read through it
        // without a check.
        for (const CPictureGroup::Member& member : group.listMembers)
            line('\t' + pathText(member.pFileInfo->fullPath()) + '\t' +
                 QByteArray::number(member.pFileInfo->iFileSize) + '\t' + QByteArray::number(member.iWidth) +
                 'x' + QByteArray::number(member.iHeight) + '\t' + QByteArray::number(member.iDistance));
        return;
    }
    nextGroup();
    QByteArray out = "{\"kind\": \"images\", \"title\": " + json(group.title()) +
                     ", \"freed\": " + QByteArray::number(group.freedBytes()) + ", \"members\": [";
    for (int i = 0; i < group.listMembers.size(); ++i) {
        const CPictureGroup::Member& member = group.listMembers[i];
        out += (i ? ", " : "") + QByteArray("{\"path\": ") + json(pathText(member.pFileInfo->fullPath())) +
               ", \"size\": " + QByteArray::number(member.pFileInfo->iFileSize) +
               ", \"width\": " + QByteArray::number(member.iWidth) +
               ", \"height\": " + QByteArray::number(member.iHeight) +
               ", \"distance\": " + QByteArray::number(member.iDistance) + '}';
    }
    write(out + "]}");
}

void SearchOutput::finish(const QList<CSkippedPath>& listSkipped, const QString& strError)
{
    if (!m_bJson)
        return;
    // With no groups the array is opened here; the text below starts with the line break and the
    // closing bracket, which gives an empty array.
    if (m_bFirstGroup)
        write("{\"groups\": [");
    QByteArray out = "\n], \"summary\": " + json(m_strLastStage) + ", \"skipped\": [";
    for (int i = 0; i < listSkipped.size(); ++i)
        out += (i ? ", " : "") + QByteArray("{\"path\": ") + json(pathText(listSkipped[i].strPath)) +
               ", \"reason\": " + json(listSkipped[i].strReason) + '}';
    out += ']';
    // The key is there only for a failed run, so its presence alone tells a reader of the failure.
    if (!strError.isEmpty())
        out += ", \"error\": " + json(strError);
    line(out + '}');
}
