// The connection dialog: host or client mode, the handle, the host's address
// and the port, and the start of the connection from them.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/Guesunit.h"
#include "net/Discovery.h"
#include "settings/Confunit.h"

class QCloseEvent;
class QHideEvent;
class QShowEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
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
  // While a start is under way: what it tries, and the button that stops it.
  QLabel* connectingLabel = nullptr;
  QPushButton* abortButton = nullptr;
  // The hosts found on the LAN, below the buttons; shown only while there
  // are any, in client mode.
  QLabel* LanHostsLabel = nullptr;
  QListWidget* LanHosts = nullptr;

  // Tells the user something; a modal message box unless a test records it.
  std::function<void(const QString&)> showMessage;

  void LoadConnectSettings();
  // false with the message to show when the file cannot be written.
  bool SaveConnectSettings(QString& message);

  // The main window's connect command: beside its corner, in its place.
  void ShowFromMainWindow();
  void Button1Click();
  void Button2Click();
  // A start of this dialog is under way and tries the address; then it has
  // ended: connected (the dialog goes), or the reason is told here.
  void ConnectTrying(const QString& address);
  void ConnectFinished(const ConnectError& result);
  bool connecting() const { return connecting_; }
  // The connection has ended: a new one may be started. A refused handle
  // is told to the user.
  void ConnectionEnded();
  // The main window connected again by itself (再接続): a host is announced.
  void Reconnected();

  const SettingsFile& settingsFile() const { return settings_; }

  // The hosts the LAN browser reports, on the main thread.
  void ShowLanHosts(const std::vector<LanHost>& hosts);
  // A listed host chosen: its address and port go into the fields.
  void LanHostChosen(int row);
  bool lanBrowsing() const { return lanBrowser_ != nullptr; }
  bool lanAnnouncing() const { return lanAnnouncer_ != nullptr; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void FormClose();
  // The fields as the connection start takes them (Shift-JIS), and which
  // had characters that Shift-JIS lacks.
  ConnectSettings ReadFields(UnwritableText& unwritable) const;

  // Browses while the dialog is shown in client mode.
  void UpdateLanBrowsing();
  // Announces while this copy is a host.
  void UpdateLanAnnouncement();

  // Shows or hides the start's line below the buttons, the LAN's list below it.
  void ShowConnecting(bool on, const QString& address = {});
  void Relayout();

  TForm1& main_;
  SettingsFile settings_;
  bool connecting_ = false;
  std::vector<LanHost> lanHosts_;
  // Reports of a browser already stopped are dropped.
  unsigned lanGeneration_ = 0;
  std::unique_ptr<LanBrowser> lanBrowser_;
  std::unique_ptr<LanAnnouncer> lanAnnouncer_;
};

}  // namespace karune
