#include "dialogs/Connunit.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "table/Mainunit.h"
#include "table/QtText.h"

namespace karune {

namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

QLabel* FieldLabel(QWidget* parent, const char* caption, int y) {
  auto* l = new QLabel(U(caption), parent);
  l->setGeometry(12, y + 3, 112, 17);
  return l;
}

QLineEdit* Field(QWidget* parent, int y, int width) {
  auto* e = new QLineEdit(parent);
  e->setGeometry(128, y, width, 23);
  return e;
}

}  // namespace

TForm2::TForm2(TForm1& main, SettingsFile settings)
    : QWidget(nullptr, Qt::Dialog), main_(main), settings_(std::move(settings)) {
  setWindowTitle(U("カルネ　接続設定"));
  setFont(ProportionalFont(15));
  // Closing it brings the main window back; it never ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);

  // The buttons come first: the start button is first in the tab order.
  Button1 = new QPushButton(U("接続/起動"), this);
  Button1->setGeometry(72, 184, 97, 27);
  Button2 = new QPushButton(U("キャンセル"), this);
  Button2->setGeometry(177, 184, 97, 27);

  GroupBox1 = new QGroupBox(U("接続形態"), this);
  GroupBox1->setGeometry(8, 6, 329, 72);
  RadioButton1 = new QRadioButton(U("サーバーとして起動"), GroupBox1);
  RadioButton1->setGeometry(12, 22, 305, 20);
  RadioButton2 = new QRadioButton(U("クライアントとしてサーバーに接続"), GroupBox1);
  RadioButton2->setGeometry(12, 46, 305, 20);
  RadioButton2->setChecked(true);

  Label1 = FieldLabel(this, "ハンドル名", 88);
  Edit1 = Field(this, 88, 209);
  Label2 = FieldLabel(this, "サーバーアドレス", 118);
  Edit2 = Field(this, 118, 209);
  Label3 = FieldLabel(this, "接続ポート", 148);
  Edit3 = Field(this, 148, 81);
  Edit3->setText(U("7974"));

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  // Enter in a field starts, as the first button would.
  for (QLineEdit* e : {Edit1, Edit2, Edit3}) {
    connect(e, &QLineEdit::returnPressed, this, [this] {
      if (Button1->isEnabled()) Button1Click();
    });
  }
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, RadioButton1);
  setTabOrder(RadioButton1, RadioButton2);
  setTabOrder(RadioButton2, Edit1);
  setTabOrder(Edit1, Edit2);
  setTabOrder(Edit2, Edit3);
  setFixedSize(345, 220);

  showMessage = [this](const QString& text) {
    QWidget* owner = isVisible() ? static_cast<QWidget*>(this) : static_cast<QWidget*>(&main_);
    QMessageBox::warning(owner, U("カルネ"), text);
  };
  LoadConnectSettings();
}

void TForm2::LoadConnectSettings() {
  const ConnectSettings s = settings_.LoadConnectSettings();
  RadioButton1->setChecked(s.hostMode);
  RadioButton2->setChecked(!s.hostMode);
  Edit1->setText(FromSjis(s.handle));
  Edit2->setText(FromSjis(s.address));
  Edit3->setText(FromSjis(s.portText));
}

bool TForm2::SaveConnectSettings(QString& message) {
  ConnectSettings s;
  s.hostMode = RadioButton1->isChecked();
  s.handle = ToSjis(Edit1->text()).bytes;
  s.address = ToSjis(Edit2->text()).bytes;
  s.portText = ToSjis(Edit3->text()).bytes;
  std::string error;
  if (settings_.SaveConnectSettings(s, error)) return true;
  // The path is the file system's, not Shift-JIS.
  message = U("ﾌｧｲﾙ %1 を作成できません").arg(QString::fromLocal8Bit(settings_.path().c_str()));
  return false;
}

bool TForm2::ReadFields(ConnectSettings& out, QString& why) const {
  out.hostMode = RadioButton1->isChecked();
  const SjisText handle = ToSjis(Edit1->text());
  if (handle.replaced > 0) {
    why = U("ハンドル名に Shift-JIS で表せない文字が入っています。ほかの文字に変えてください。");
    return false;
  }
  if (handle.bytes.size() > static_cast<size_t>(MaxHandleBytes)) {
    why = U("ハンドル名が長すぎます。半角 31 文字（全角 15 文字）までにしてください。");
    return false;
  }
  out.handle = handle.bytes;
  // The host connects to itself; its address field is neither read nor checked.
  const SjisText address = ToSjis(Edit2->text());
  if (!out.hostMode) {
    if (address.replaced > 0) {
      why = U("サーバーアドレスに Shift-JIS で表せない文字が入っています。");
      return false;
    }
    if (address.bytes.size() > static_cast<size_t>(MaxAddressBytes)) {
      why = U("サーバーアドレスが長すぎます。半角 127 文字までにしてください。");
      return false;
    }
  }
  out.address = address.bytes;
  out.portText = ToSjis(Edit3->text()).bytes;
  int port = 0;
  if (!ParsePort(out.portText, port)) {
    why = U("'%1' は数値ではありません").arg(Edit3->text());
    return false;
  }
  if (port < 1 || port > 65535) {
    why = U("接続ポートには 1 から 65535 までの数を入れてください。");
    return false;
  }
  return true;
}

void TForm2::ShowFromMainWindow() {
  move(main_.pos() + QPoint(100, 100));
  show();
  raise();
  activateWindow();
  Button1->setFocus();
  main_.hide();
}

void TForm2::Button1Click() {
  if (Edit1->text().isEmpty()) return;
  if (RadioButton2->isChecked() && Edit2->text().isEmpty()) return;
  ConnectSettings s;
  QString why;
  if (!ReadFields(s, why)) {
    showMessage(why);
    return;
  }
  Button1->setEnabled(false);
  std::string error;
  if (main_.StartConnection(s, error) != 0) {
    Button1->setEnabled(true);
    if (!error.empty()) {
      why = FromSjis(error);
    } else if (s.hostMode) {
      why = U("ポート %1 "
              "でサーバーを起動できませんでした。ほかのプログラムがこのポートを使っていないか確かめ"
              "てください。")
                .arg(Edit3->text().trimmed());
    } else {
      why = U("%1 のポート %2 "
              "に接続できませんでした。アドレスとポートが正しいか、サーバーが起動しているか確かめて"
              "ください。")
                .arg(Edit2->text(), Edit3->text().trimmed());
    }
    showMessage(why);
    return;
  }
  QString saveError;
  const bool saved = SaveConnectSettings(saveError);
  hide();
  main_.show();
  // Only now: the connection is up and the window back, whatever the file does.
  if (!saved) showMessage(saveError);
}

void TForm2::Button2Click() {
  close();
}

void TForm2::ConnectionEnded() {
  Button1->setEnabled(true);
  if (!main_.LoginRefused()) return;
  // The host said no to the handle: without a word the user would only see
  // the window fall back to not connected. Told once the end handling is over.
  const QString handle = FromSjis(main_.OwnHandle());
  QTimer::singleShot(0, this, [this, handle] {
    showMessage(U("ハンドル名「%1」はほかの人が使っています。別のハンドル名で接続してください。")
                    .arg(handle));
  });
}

void TForm2::FormClose() {
  main_.show();
}

void TForm2::closeEvent(QCloseEvent* e) {
  FormClose();
  QWidget::closeEvent(e);
}

}  // namespace karune
