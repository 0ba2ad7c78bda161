// The result model and the tick rules on their own, without a window or files: groups of
// records made in memory, ticks set and read as marks.

#include "ResultModel.h"
#include "SelectionRules.h"
#include "actions/CProtectedFolders.h"
#include "record/CFileInfo.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {
// Marks of one group: its own tick, then each file's: 0 unticked, 1 partly (groups only),
// 2 ticked; "p" in a group's marks before a rule makes that file protected.
QChar markOf(Qt::CheckState eState)
{
    return QLatin1Char(eState == Qt::Checked ? '2' : eState == Qt::PartiallyChecked ? '1' : '0');
}

// Groups of records, one per entry of listGroups, each file named by its place ("g1f2") in
// folder "/d<its index in the group>"; modification times and ticks as the test sets them.
struct Fixture
{
    explicit Fixture(const QList<QList<qint64>>& listTimes, const QStringList& listMarks = {})
    {
        std::vector<std::unique_ptr<ResultGroup>> groups;
        for (int g = 0; g < listTimes.size(); ++g) {
            auto pGroup = std::make_unique<ResultGroup>();
            pGroup->iFound = g;
            for (int f = 0; f < listTimes[g].size(); ++f) {
                auto pRecord = std::make_unique<CFileInfo>();
                pRecord->strFilePath = QStringLiteral("/d%1").arg(f);
                pRecord->strFileName = QStringLiteral("g%1f%2").arg(g).arg(f);
                pRecord->iFileSize = 100;
                pRecord->iLastWriteTime = listTimes[g][f];
                pRecord->iCreationTime = listTimes[g][f];
                const QChar mark = g < listMarks.size() ? listMarks[g].at(f) : QLatin1Char('0');
                pGroup->files.push_back({pRecord.get(),
                                         mark == QLatin1Char('2') ? Qt::Checked : Qt::Unchecked,
                                         mark == QLatin1Char('p')});
                records.push_back(std::move(pRecord));
            }
            groups.push_back(std::move(pGroup));
        }
        model.appendGroups(std::move(groups));
    }
    QString marks() const
    {
        QStringList list;
        for (int g = 0; g < model.groupCount(); ++g) {
            const ResultGroup& group = model.group(g);
            QString str = markOf(group.eCheck);
            for (const ResultFile& file : group.files)
                str += markOf(file.eCheck);
            list.append(str);
        }
        return list.join(QLatin1Char(' '));
    }

    std::vector<std::unique_ptr<CFileInfo>> records;
    ResultModel model;
};

const qint64 a = 1577872800, b = a + 1, c = 1622505600; // a < b < c
} // namespace

class TestResultModel : public QObject
{
    Q_OBJECT

private slots:
    void timeRules_data();
    void timeRules();
    void otherRules_data();
    void otherRules();
    void clicksGoUpAndDown();
    void removedFilesTakeTheirGroups();
    void rowsFoundTakeNoTicks();
};

void TestResultModel::timeRules_data()
{
    QTest::addColumn<QList<QList<qint64>>>("times");
    QTest::addColumn<bool>("newest"); // tick the newest (keep the oldest), or the oldest
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("ties"); // groups where the kept time is another file's too

    // Ticking the newest keeps the oldest, of equal times the last; ticking the oldest keeps
    // the newest, of equal times the first. The ticks before do not matter.
    const QList<QList<qint64>> groups = {{a, b, c}, {b, a}, {a, a, a, a}, {c, a, b, a}, {c, a, c}, {b, b}};
    QTest::newRow("newest") << groups << true << "1022 120 12220 12220 1202 120" << 3;
    QTest::newRow("oldest") << groups << false << "1220 102 10222 10222 1022 102" << 3;
    // Years before 0 and after 9999 are compared by value, as every other time.
    const QList<QList<qint64>> far = {{-80000000000LL, a, 316532448000LL}};
    QTest::newRow("far times, newest") << far << true << "1022" << 0;
    QTest::newRow("far times, oldest") << far << false << "1220" << 0;
}

void TestResultModel::timeRules()
{
    QFETCH(QList<QList<qint64>>, times);
    QFETCH(bool, newest);
    QFETCH(QString, expected);
    QFETCH(int, ties);
    QStringList listMarks;
    for (const QList<qint64>& group : times)
        listMarks.append(QString(group.size(), QLatin1Char('2'))); // all ticked before
    Fixture fixture(times, listMarks);
    int iTies = -1;
    const SelectionRules::Ticks ticks =
        SelectionRules::tickByTime(fixture.model, &CFileInfo::iLastWriteTime, newest, &iTies);
    QCOMPARE(fixture.marks(), expected);
    QCOMPARE(ticks.iGroups, fixture.model.groupCount());
    QCOMPARE(ticks.iFiles, int(expected.count(QLatin1Char('2'))));
    QCOMPARE(iTies, ties);
}

void TestResultModel::otherRules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QStringList>("before"); // marks of three groups of three files
    QTest::addColumn<bool>("hideSecond");    // the filter hides the second group
    QTest::addColumn<QString>("expected");

    const QStringList none = {"000", "000", "000"};
    // Shortest name: all names have one length, so the first row stays.
    QTest::newRow("keep shortest name") << "keepBest" << none << false << "1022 1022 1022";
    // A group with a protected file keeps that copy and ticks every other file.
    QTest::newRow("keep best, protected")
        << "keepBest" << QStringList{"0p0", "000", "000"} << false << "2202 1022 1022";
    QTest::newRow("invert") << "invert" << QStringList{"220", "000", "202"} << false << "1002 2222 1020";
    QTest::newRow("tick all, a group hidden") << "setAll" << none << true << "2222 0000 2222";
    QTest::newRow("tick all, protected refuse")
        << "setAll" << QStringList{"p00", "000", "000"} << false << "2022 2222 2222";
    // Ticking the files of folder /d0 and /d1: never the last copy of a group.
    QTest::newRow("tick where, others stay") << "tickWhere" << none << false << "1220 1220 1220";
    QTest::newRow("tick where, the rest ticked")
        << "tickWhere" << QStringList{"002", "000", "000"} << false << "1022 1220 1220";
    // Keeping the files of folder /d0 and /d1: the other ticked.
    QTest::newRow("keep where") << "keepWhere" << QStringList{"220", "000", "000"} << false
                                << "1002 1002 1002";
}

void TestResultModel::otherRules()
{
    QFETCH(QString, rule);
    QFETCH(QStringList, before);
    QFETCH(bool, hideSecond);
    QFETCH(QString, expected);
    Fixture fixture({{a, a, a}, {a, a, a}, {a, a, a}}, before);
    fixture.model.group(1).bHidden = hideSecond;
    const SelectionRules::Where firstTwo = [](const CFileInfo& record) {
        return record.strFilePath == QLatin1String("/d0") || record.strFilePath == QLatin1String("/d1");
    };
    if (rule == QLatin1String("keepBest"))
        SelectionRules::keepBest(fixture.model, [](const CFileInfo& x, const CFileInfo& y) {
            return x.strFileName.size() < y.strFileName.size();
        });
    else if (rule == QLatin1String("invert"))
        SelectionRules::invert(fixture.model);
    else if (rule == QLatin1String("setAll"))
        SelectionRules::setAll(fixture.model, true);
    else if (rule == QLatin1String("tickWhere"))
        SelectionRules::tickWhere(fixture.model, firstTwo, true);
    else
        SelectionRules::keepWhere(fixture.model, firstTwo);
    QCOMPARE(fixture.marks(), expected);
}

void TestResultModel::clicksGoUpAndDown()
{
    // A click on a group's box ticks its files; on a file's box, the group follows its files;
    // a protected file takes no tick, and the model says once that ticks changed.
    Fixture fixture({{a, b, c}}, {"p00"});
    ResultModel& model = fixture.model;
    QSignalSpy changed(&model, &ResultModel::ticksChanged);
    const QModelIndex group = model.index(0, ResultModel::PathColumn);
    QVERIFY(model.setData(group, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(fixture.marks(), QString("2022"));
    QVERIFY(!model.setData(model.index(0, ResultModel::PathColumn, group), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.setData(model.index(1, ResultModel::PathColumn, group), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(fixture.marks(), QString("1002"));
    QVERIFY(model.setData(model.index(1, ResultModel::PathColumn, group), Qt::Checked, Qt::CheckStateRole));
    // Only the first column carries ticks; a group is never set to partly ticked.
    QVERIFY(!model.setData(model.index(0, ResultModel::NameColumn), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!model.setData(group, Qt::PartiallyChecked, Qt::CheckStateRole));
    QCOMPARE(changed.count(), 3);
    QVERIFY(!(model.flags(model.index(0, ResultModel::PathColumn, group)) & Qt::ItemIsUserCheckable));
    QVERIFY(model.flags(model.index(1, ResultModel::PathColumn, group)) & Qt::ItemIsUserCheckable);
}

void TestResultModel::rowsFoundTakeNoTicks()
{
    // A group shown while its search runs: no box, no tick from a click or a rule, and its
    // digest said to be on its way; the same rows as the search's group take ticks.
    Fixture fixture({{a, b}, {a, c}});
    ResultModel& model = fixture.model;
    model.group(0).bFound = model.group(0).bDigestPending = true;
    const QModelIndex found = model.index(0, ResultModel::PathColumn);
    const QModelIndex file = model.index(1, ResultModel::PathColumn, found);
    for (const QModelIndex& index : {found, file}) {
        QVERIFY(!(model.flags(index) & Qt::ItemIsUserCheckable));
        QVERIFY(!model.data(index, Qt::CheckStateRole).isValid());
    }
    model.setData(found, Qt::Checked, Qt::CheckStateRole);
    model.setData(file, Qt::Checked, Qt::CheckStateRole);
    SelectionRules::setAll(model, true);
    QCOMPARE(fixture.marks(), QString("000 222"));
    QCOMPARE(model.data(model.index(0, ResultModel::DigestColumn, found)).toString(), QString("正在计算……"));
    QVERIFY(model.flags(model.index(1, ResultModel::PathColumn)) & Qt::ItemIsUserCheckable);
}

void TestResultModel::removedFilesTakeTheirGroups()
{
    // Files done go; a group left with one file goes with it; the others are summed anew.
    Fixture fixture({{a, b}, {a, b, c}, {a, b, c}});
    const CFileInfo* pGone1 = fixture.model.group(0).files[0].pFileInfo;
    const CFileInfo* pGone2 = fixture.model.group(1).files[2].pFileInfo;
    fixture.model.removeFiles([&](const CFileInfo* p) { return p == pGone1 || p == pGone2; });
    QCOMPARE(fixture.model.groupCount(), 2);
    QCOMPARE(fixture.model.group(0).iFiles, 2);
    QCOMPARE(fixture.model.group(0).iFreeable, qint64(100));
    QCOMPARE(fixture.model.group(1).iFiles, 3);
    QCOMPARE(fixture.model.group(1).iRow, 1);
    QCOMPARE(fixture.model.rowCount(), 2);
}

QTEST_MAIN(TestResultModel)
#include "tst_resultmodel.moc"
