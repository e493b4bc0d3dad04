// The sound settings dialog: sounds on or off and the wave file of each of
// the four cues. Its controls are the settings in effect: every cue reads
// them when it is due, so an edit counts at once; OK stores them, cancel
// puts the stored ones back.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "settings/Confunit.h"

class QCheckBox;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace karune {

class TForm1;

class TForm6 : public QWidget {
  Q_OBJECT

 public:
  // Fills the controls from the settings file and becomes the window's
  // source of sound settings.
  TForm6(TForm1& main, SettingsFile settings);
  // Hands the values now in effect back to the window.
  ~TForm6() override;

  // Controls, by their designed names.
  QCheckBox* CheckBox1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
  QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
  QPushButton *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr, *Button6 = nullptr;
  QPushButton* Button1 = nullptr;  // OK
  QPushButton* Button2 = nullptr;  // cancel

  // Tells the user something; a modal message box unless a test records it.
  std::function<void(const QString&)> showMessage;
  // The file-open dialog, owned by this dialog: the chosen file's full path,
  // or nothing when the user cancels. Tests put their own.
  std::function<std::optional<QString>(const QString& initialFile)> chooseFile;

  // The controls as settings: file names exactly as picked, in the file
  // system's bytes.
  SoundSettings Settings() const;
  void LoadSoundSettings();
  // false with the message to show when the file cannot be written; true
  // with a message when a file name could not be stored (it stays in
  // effect for this run), else with none.
  bool SaveSoundSettings(QString& message);

  // The main window's sound command: beside its corner.
  void ShowFromMainWindow();
  void Button1Click();
  void Button2Click();
  // The one handler of the four browse buttons; the button's "Tag" is its row.
  void Button3Click(QObject* sender);

  QLineEdit* FileField(int row) const;
  const SettingsFile& settingsFile() const { return settings_; }

 private:
  std::optional<QString> RunFileDialog(const QString& initialFile);

  TForm1& main_;
  SettingsFile settings_;
};

}  // namespace karune
