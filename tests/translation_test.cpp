// The translation files: every message has its translation, and running
// lupdate over the sources finds no text that the files lack.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <string>
#include <vector>

#include "support/Japanese.h"

namespace karune::testing {
namespace {

// Parses Qt translation files and collects what is wrong with their messages, so that a test can
// print the whole list at once. CheckTs does the parsing and fills a TsReport, using Placeholders
// to compare a source with its translation. One test feeds it small hand-made documents, another
// the project's own files, and the last runs lupdate on a temporary copy of each file and checks
// the result again. The file table ties each translation file to the source folders that lupdate
// scans for it.
struct TsReport {
  int messages = 0;
  std::vector<std::string> problems;  // "context | source: what is wrong"
  bool ok() const { return problems.empty(); }
};

// Collects numbered placeholders as a set, so order and repetition do not count. The digits are
// taken greedily: "%12" is one placeholder, not "%1" followed by a 2. "%n" has no digit and is
// never found, which lets a plural form leave the number out.
QSet<QString> Placeholders(const QString& text) {
  static const QRegularExpression arg(QStringLiteral("%(\\d+)"));
  QSet<QString> found;
  for (auto it = arg.globalMatch(text); it.hasNext();) found.insert(it.next().captured(0));
  return found;
}

// Reads a .ts file's XML: each message must have a finished, non-empty
// translation with the source's placeholders and no Japanese in it.
TsReport CheckTs(const QByteArray& xml) {
  TsReport report;
  QXmlStreamReader r(xml);
  QString context, source;
  // Captures context and source by reference, so a problem is labelled with whatever message is
  // being read when it is called.
  const auto problem = [&](const QString& what) {
    report.problems.push_back(
        (context + QStringLiteral(" | ") + source + QStringLiteral(": ") + what).toStdString());
  };
  bool sawTs = false;
  while (!r.atEnd()) {
    // Only start tags matter here; context keeps its value past the end of its name element and so
    // labels all the messages that follow in it.
    if (r.readNext() != QXmlStreamReader::StartElement) continue;
    const QStringView name = r.name();
    if (name == u"TS") {
      sawTs = true;
    } else if (name == u"context") {
      context.clear();
    } else if (name == u"name") {
      context = r.readElementText();
    } else if (name == u"message") {
      ++report.messages;
      source.clear();
      // A plural message keeps its text in numerusform children of the translation, so it has to
      // be read differently below.
      const bool numerus = r.attributes().value(QStringLiteral("numerus")) == u"yes";
      bool translated = false;
      // Stops at the message's own end tag. This relies on each branch consuming its element up to
      // the end tag; a branch that did not would make the loop stop early or read children as
      // siblings.
      while (r.readNextStartElement()) {
        if (r.name() == u"source") {
          source = r.readElementText();
        } else if (r.name() == u"translation") {
          translated = true;
          const QString type = r.attributes().value(QStringLiteral("type")).toString();
          // A finished translation has no type attribute, so unfinished, obsolete and vanished are
          // all reported by the same test, with the type named in the text.
          if (!type.isEmpty()) problem(QStringLiteral("translation is ") + type);
          QStringList forms;
          if (numerus) {
            while (r.readNextStartElement()) {
              forms << r.readElementText();
            }
          } else {
            forms << r.readElementText(QXmlStreamReader::IncludeChildElements);
          }
          // Each form is checked by itself, so one bad plural form fails the message even when the
          // others are right. A form can add several problems.
          for (const QString& f : forms) {
            if (f.trimmed().isEmpty()) problem(QStringLiteral("empty translation"));
            if (HasJapanese(f)) problem(QStringLiteral("Japanese in the translation: ") + f);
            QSet<QString> want = Placeholders(source);
            want.remove(QStringLiteral("%n"));
            // For the source "%1 の番です" the wanted set is {%1}: "%1's turn" matches, while "Your
            // turn" gives an empty set and "%2's turn" gives {%2}, and both are reported.
            if (Placeholders(f) != want) problem(QStringLiteral("placeholders differ: ") + f);
          }
        } else {
          r.skipCurrentElement();
        }
      }
      // A missing translation element never reaches the checks on forms, so it needs a report of
      // its own.
      if (!translated) problem(QStringLiteral("no translation"));
    }
  }
  // Malformed XML ends the loop quietly, as atEnd() is also true after an error; without this line
  // a truncated file could pass on the messages read so far.
  if (r.hasError()) report.problems.push_back("XML: " + r.errorString().toStdString());
  if (!sawTs) report.problems.push_back("not a TS file");
  return report;
}

// An unreadable file and an empty one both come back as an empty array. CheckTs turns that into a
// problem, since no TS element is seen.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Each file and the folders whose texts it holds.
struct TsFile {
  const char* path;  // from the source folder
  // Relative to the source folder, which is the working directory lupdate is given.
  QStringList folders;
};
const TsFile kTsFiles[] = {
    {"translations/karune_en.ts",
     {QStringLiteral("src/table"), QStringLiteral("src/app"), QStringLiteral("src/text")}},
    {"translations/karune_dialogs_en.ts", {QStringLiteral("src/dialogs")}},
};

QString SourcePath(const char* relative) {
  return QDir(QStringLiteral(KARUNE_SOURCE_DIR)).filePath(QString::fromLatin1(relative));
}

// The checker itself: each fault it is there to find, in a file of one message.
TEST(TsCheck, FindsEveryKindOfUnfinishedMessage) {
  // Wraps one message in an otherwise valid document, so a reported problem can only come from the
  // message.
  const auto ts = [](const char* message) {
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE TS>"
               "<TS version=\"2.1\" language=\"en\" "
               "sourcelanguage=\"ja\"><context><name>C</name>") +
           QByteArray(message) + QByteArray("</context></TS>");
  };
  // The plural case at the end has a good first form and an empty second one, so it fails on the
  // second alone.
  const struct {
    const char* message;
    bool ok;
  } cases[] = {
      {"<message><source>パス</source><translation>Pass</translation></message>", true},
      {"<message><source>%1 の番です</source><translation>%1's turn</translation></message>", true},
      {"<message><source>パス</source><translation "
       "type=\"unfinished\">Pass</translation></message>",
       false},
      {"<message><source>パス</source><translation type=\"obsolete\">Pass</translation></message>",
       false},
      {"<message><source>パス</source><translation type=\"vanished\">Pass</translation></message>",
       false},
      {"<message><source>パス</source><translation></translation></message>", false},
      {"<message><source>パス</source><translation>  </translation></message>", false},
      {"<message><source>パス</source></message>", false},
      {"<message><source>パス</source><translation>パス</translation></message>", false},
      {"<message><source>%1 の番です</source><translation>Your turn</translation></message>",
       false},
      {"<message><source>%1 の番です</source><translation>%2's turn</translation></message>",
       false},
      {"<message numerus=\"yes\"><source>%n 枚</source><translation>"
       "<numerusform>%n card</numerusform><numerusform></numerusform></translation></message>",
       false},
  };
  for (const auto& c : cases) {
    const TsReport r = CheckTs(ts(c.message));
    // Messages are counted before they are checked, so a faulty one still counts; this shows that
    // the message was really reached.
    EXPECT_EQ(r.messages, 1) << c.message;
    EXPECT_EQ(r.ok(), c.ok) << c.message << "\n" << Joined(r.problems);
  }
  EXPECT_FALSE(CheckTs("<TS><context><name>C</name><message>").ok()) << "broken XML";
}

TEST(Translations, EveryMessageOfEveryFileIsTranslated) {
  for (const TsFile& f : kTsFiles) {
    SCOPED_TRACE(f.path);
    const QByteArray xml = ReadAll(SourcePath(f.path));
    // Stops with a plain reason, where CheckTs would only report broken XML.
    ASSERT_FALSE(xml.isEmpty()) << "cannot read it";
    const TsReport r = CheckTs(xml);
    EXPECT_TRUE(r.ok()) << Joined(r.problems);
  }
}

// A text marked in the sources but missing from its file comes out of
// lupdate as a new, unfinished message; one gone from the sources, as a
// vanished one.
TEST(Translations, LupdateFindsNothingNewInTheSources) {
  const QString lupdate = QStringLiteral(KARUNE_LUPDATE);
  if (lupdate.isEmpty() || !QFileInfo(lupdate).isExecutable())
    GTEST_SKIP() << "lupdate is not installed (qt6-l10n-tools)";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const TsFile& f : kTsFiles) {
    SCOPED_TRACE(f.path);
    const QByteArray before = ReadAll(SourcePath(f.path));
    const TsReport committed = CheckTs(before);
    // lupdate rewrites the file it is given, so it works on a copy and the source tree stays
    // unchanged.
    const QString copy = dir.filePath(QFileInfo(QString::fromLatin1(f.path)).fileName());
    {
      // The inner scope closes the file, which flushes it to disk before lupdate opens it.
      QFile out(copy);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(before);
    }
    QProcess p;
    p.setWorkingDirectory(QStringLiteral(KARUNE_SOURCE_DIR));
    // The alias makes lupdate treat KARUNE_TEXT like QT_TRANSLATE_NOOP; without it, texts marked
    // only that way would not be found.
    QStringList args = {QStringLiteral("-locations"),
                        QStringLiteral("none"),
                        QStringLiteral("-source-language"),
                        QStringLiteral("ja"),
                        QStringLiteral("-target-language"),
                        QStringLiteral("en"),
                        QStringLiteral("-I"),
                        QStringLiteral("src"),
                        QStringLiteral("-tr-function-alias"),
                        QStringLiteral("QT_TRANSLATE_NOOP+=KARUNE_TEXT")};
    // The order matters: names before -ts are sources to scan, names after it are translation
    // files to update.
    args << f.folders << QStringLiteral("-ts") << copy;
    p.start(lupdate, args);
    // Also false when the program could not be started, so the exit code is read only after a real
    // run.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const TsReport after = CheckTs(ReadAll(copy));
    EXPECT_TRUE(after.ok()) << Joined(after.problems);
    // An entry removed outright leaves no type mark for CheckTs to report, but it does change the
    // count.
    EXPECT_EQ(after.messages, committed.messages);
  }
}

}  // namespace
}  // namespace karune::testing
