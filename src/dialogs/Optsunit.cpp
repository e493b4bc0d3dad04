/*
 * Ties a check box and four rows of controls to the stored sound settings and to the main window's
 * cues. The constructor builds the controls, fills them from the settings object, and only then
 * gives the window a callback that reads them through Settings(). The row number, 0 to 3, links
 * caption, text field, browse button and entry of SoundSettings::files, and the cue number is the
 * row plus one. OK writes the controls to the settings and cancel reads the settings back into
 * them. The destructor passes the last values on, because the callback needs a living dialog.
 */
#include "dialogs/Optsunit.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "table/Mainunit.h"
#include "table/MessageBox.h"
#include "table/Messages.h"
#include "table/Placement.h"
#include "table/QtText.h"

namespace karune {

namespace {

constexpr int kWidth = 490;
constexpr int kHeight = 236;

}  // namespace

TForm6::TForm6(TForm1& main, SettingsFile settings)
    : QWidget(nullptr, Qt::Dialog), main_(main), settings_(std::move(settings)) {
  setWindowTitle(tr("カルネ　サウンド設定"));
  setFont(ProportionalFont(15));
  // Closing this window does not count as closing the last one, so it cannot end the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFixedSize(kWidth, kHeight);

  CheckBox1 = new QCheckBox(tr("サウンドを鳴らす"), this);
  CheckBox1->setGeometry(12, 8, 240, 22);
  CheckBox1->setChecked(true);

  GroupBox1 = new QGroupBox(
      tr("サウンドファイルの指定　（空欄の場合は鳴らさない設定として扱います）"), this);
  GroupBox1->setGeometry(8, 34, kWidth - 16, 150);
  // When each cue sounds.
  static const char* const captions[] = {
      QT_TRANSLATE_NOOP("karune::TForm6", "手番が回ってきたとき"),
      QT_TRANSLATE_NOOP("karune::TForm6", "パスしたきたとき"),
      QT_TRANSLATE_NOOP("karune::TForm6", "優勝者が確定したとき"),
      QT_TRANSLATE_NOOP("karune::TForm6", "４パスで敗北決定したとき")};
  // Pointers to the members let one loop build the rows and still fill the separately named
  // controls.
  QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4};
  QLineEdit** edits[] = {&Edit1, &Edit2, &Edit3, &Edit4};
  QPushButton** browse[] = {&Button3, &Button4, &Button5, &Button6};
  for (int row = 0; row < 4; ++row) {
    const auto i = static_cast<size_t>(row);
    // Rows are 30 pixels apart, at 24, 54, 84 and 114; the last field ends at 137, inside the
    // group box's height of 150.
    const int y = 24 + 30 * row;
    *labels[i] = new QLabel(tr(captions[i]), GroupBox1);
    (*labels[i])->setGeometry(10, y + 3, 170, 17);
    *edits[i] = new QLineEdit(GroupBox1);
    (*edits[i])->setGeometry(182, y, 214, 23);
    QPushButton* b = new QPushButton(tr("ブラウズ"), GroupBox1);
    b->setGeometry(402, y, 68, 23);
    // Button3Click reads this back to find both the field and the cue, so it must match the row
    // order of FileField.
    b->setProperty("Tag", row);
    connect(b, &QPushButton::clicked, this, [this, b] { Button3Click(b); });
    *browse[i] = b;
  }

  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setGeometry(kWidth / 2 - 104, 196, 97, 27);
  Button1->setDefault(true);
  Button2 = new QPushButton(tr("キャンセル"), this);
  Button2->setGeometry(kWidth / 2 + 7, 196, 97, 27);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

  showMessage = [this](const QString& text) { ShowWarning(this, windowTitle(), text); };
  chooseFile = [this](const QString& initialFile) { return RunFileDialog(initialFile); };

  // Needs the check box and the four fields to exist already, since it writes straight into them.
  LoadSoundSettings();
  // From now on a cue asks the controls, not the window's own copy.
  main_.SetSoundSource([this] { return Settings(); });
}

// The child controls are still alive in this body; QWidget's own destructor deletes them
// afterwards, so Settings() can read them here.
TForm6::~TForm6() {
  main_.KeepSoundSettings(Settings());
}

// Rows outside 0 to 3 give null. The loops over the settings stay in range and use the result
// unchecked, while Button3Click tests it.
QLineEdit* TForm6::FileField(int row) const {
  switch (row) {
    case 0:
      return Edit1;
    case 1:
      return Edit2;
    case 2:
      return Edit3;
    case 3:
      return Edit4;
    default:
      return nullptr;
  }
}

SoundSettings TForm6::Settings() const {
  SoundSettings s;
  s.enabled = CheckBox1->isChecked();
  for (int row = 0; row < 4; ++row)
    s.files[static_cast<size_t>(row)] = QFile::encodeName(FileField(row)->text()).toStdString();
  return s;
}

void TForm6::LoadSoundSettings() {
  const SoundSettings s = settings_.LoadSoundSettings();
  CheckBox1->setChecked(s.enabled);
  for (int row = 0; row < 4; ++row)
    FileField(row)->setText(QFile::decodeName(s.files[static_cast<size_t>(row)].c_str()));
}

// The message is set on both outcomes, so a caller can test it for emptiness whatever it held
// before. A failed save returns before the per-file flags are looked at.
bool TForm6::SaveSoundSettings(QString& message) {
  std::string error;
  std::array<bool, 4> notStored{};
  if (!settings_.SaveSoundSettings(Settings(), error, &notStored)) {
    // The path is the file system's, not Shift-JIS.
    message = CannotCreateFileMessage(settingsFile().path());
    return false;
  }
  QLabel* const labels[] = {Label1, Label2, Label3, Label4};
  QStringList cues;
  for (size_t row = 0; row < 4; ++row) {
    if (notStored[row]) cues << labels[row]->text();
  }
  // SoundNotStoredMessage, in the dialog's language.
  message = cues.isEmpty()
                ? QString()
                : tr("「%1」のファイル名には Shift-JIS で書けない文字があるため、設定ファイルに"
                     "保存できません。このファイルはこのまま使えますが、次に起動したときは前の"
                     "設定に戻ります。")
                      .arg(cues.join(
                          //: Between the names of the cues.
                          tr("、")));
  return true;
}

void TForm6::ShowFromMainWindow() {
  MoveOnScreen(*this, main_.pos() + QPoint(100, 100));
  show();
  raise();
  activateWindow();
}

void TForm6::Button1Click() {
  QString message;
  if (!SaveSoundSettings(message)) {
    // Stays open; what is in the controls still counts for this run.
    if (showMessage) showMessage(message);
    return;
  }
  // Stored but for a file name Shift-JIS cannot spell, which still plays.
  if (!message.isEmpty() && showMessage) showMessage(message);
  close();
}

// The stored values must be put back before closing: a hidden dialog still answers for the sound
// settings, so abandoned edits would otherwise stay in effect.
void TForm6::Button2Click() {
  LoadSoundSettings();
  close();
}

// For example, tag 2 selects Edit3 and plays cue 3. A sender without the property would count as
// row 0, because an invalid variant converts to 0. Cancelling the file dialog leaves the field as
// it was.
void TForm6::Button3Click(QObject* sender) {
  if (!sender) return;
  const int tag = sender->property("Tag").toInt();
  QLineEdit* field = FileField(tag);
  if (!field || !chooseFile) return;
  const std::optional<QString> chosen = chooseFile(field->text());
  if (!chosen) return;
  field->setText(*chosen);
  // Let the user hear the new sound (the cue asks the controls: only when on).
  main_.PlayCue(tag + 1);
}

std::optional<QString> TForm6::RunFileDialog(const QString& initialFile) {
  QFileDialog dialog(this, tr("カルネ　サウンドファイル選択"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("wav"));
  // Opens at the present file, with a relative name resolved against the working directory; an
  // empty field leaves the starting folder to Qt.
  if (!initialFile.isEmpty()) {
    const QFileInfo info(initialFile);
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
}

}  // namespace karune
