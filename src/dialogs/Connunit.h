// The connection dialog: host or client mode, the handle, the host's address
// and the port, and the start of the connection from them.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "client/Guesunit.h"
#include "settings/Confunit.h"

class QCloseEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace karune {

class TForm1;

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  // Fills the fields from the settings file.
  TForm2(TForm1& main, SettingsFile settings);

  // Controls, by their designed names.
  QGroupBox* GroupBox1 = nullptr;
  QRadioButton* RadioButton1 = nullptr;  // host mode
  QRadioButton* RadioButton2 = nullptr;  // client mode
  QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
  QLineEdit* Edit1 = nullptr;  // handle
  QLineEdit* Edit2 = nullptr;  // host's address
  QLineEdit* Edit3 = nullptr;  // port
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;

  // Tells the user something; a modal message box unless a test records it.
  std::function<void(const QString&)> showMessage;

  void LoadConnectSettings();
  // false with the message to show when the file cannot be written.
  bool SaveConnectSettings(QString& message);

  // The main window's connect command: beside its corner, in its place.
  void ShowFromMainWindow();
  void Button1Click();
  void Button2Click();
  // The connection has ended: a new one may be started. A refused handle
  // is told to the user.
  void ConnectionEnded();

  const SettingsFile& settingsFile() const { return settings_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void FormClose();
  // The fields as the connection start takes them (Shift-JIS), and which
  // had characters that Shift-JIS lacks.
  ConnectSettings ReadFields(UnwritableText& unwritable) const;

  TForm1& main_;
  SettingsFile settings_;
};

}  // namespace karune
