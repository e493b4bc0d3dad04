/*
 * Joins the main window's sound, rules, about and home page commands to their dialogs and to the
 * system's browser. The constructor settles the home page address, offering the first manual found
 * as the default for the settings file. The home page command checks that address before passing
 * it to openUrl, and reports a refusal or a failure through showMessage. The destructor clears the
 * four commands, because they capture this object.
 */
#include "dialogs/InfoDialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QTimer>

#include "dialogs/Icon.h"
#include "table/Mainunit.h"
#include "table/MessageBox.h"
#include "table/QtText.h"

#ifndef KARUNE_DOC_FROM_BIN
// Relative to the executable's folder. It must be a string literal, as it is joined with its
// neighbours at compile time.
#define KARUNE_DOC_FROM_BIN "../share/doc/karune"
#endif

namespace karune {

// cleanPath folds the dots away: with the default folder, /opt/k/bin gives
// /opt/k/share/doc/karune/README.md.
QStringList ManualCandidates(const QString& exeDir) {
  QStringList c = {exeDir + QLatin1String("/README.md"),
                   QDir::cleanPath(exeDir + QLatin1String("/" KARUNE_DOC_FROM_BIN "/README.md"))};
#ifdef KARUNE_SOURCE_README
  c << QString::fromLocal8Bit(KARUNE_SOURCE_README);
#endif
  return c;
}

// A folder of the same name is passed over. The path is made absolute so that the URL does not
// depend on the working directory.
QString DefaultHomePage(const QStringList& candidates) {
  for (const QString& path : candidates) {
    const QFileInfo info(path);
    if (info.isFile()) return QUrl::fromLocalFile(info.absoluteFilePath()).toString();
  }
  return {};
}

// An address written without a scheme is refused too, because its scheme is empty. Web addresses
// need a host, file addresses a path.
bool MayOpenAddress(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return !url.host().isEmpty();
  return scheme == QLatin1String("file") && !url.path().isEmpty();
}

InfoDialogs::InfoDialogs(TForm1& f, SettingsFile settings, const QStringList& manualCandidates)
    : form(f),
      form6(std::make_unique<TForm6>(f, settings)),
      form7(std::make_unique<TForm7>(f)),
      form3(std::make_unique<TForm3>(f)) {
  const QString manual = DefaultHomePage(manualCandidates);
  // Trimming makes an address of blanks count as empty in OpenHomePage and keeps stray blanks from
  // the strict parsing there.
  form.homePageAddress = FromSjis(settings.LoadHomePageAddress(ToSjis(manual).bytes)).trimmed();
  openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  showMessage = [this](const QString& text) { ShowWarning(&form, tr("カルネ"), text); };

  form.dialogs.sound = [this] { form6->ShowFromMainWindow(); };
  form.dialogs.rules = [this] { form7->ShowFromMainWindow(); };
  form.dialogs.about = [this] { form3->ShowFromMainWindow(); };
  form.dialogs.homePage = [this] { OpenHomePage(); };
}

InfoDialogs::~InfoDialogs() {
  form.dialogs.sound = nullptr;
  form.dialogs.rules = nullptr;
  form.dialogs.about = nullptr;
  form.dialogs.homePage = nullptr;
}

void InfoDialogs::OpenHomePage() {
  const QString address = form.homePageAddress;
  if (address.isEmpty()) {
    if (showMessage) {
      showMessage(
          tr("ＷＥＢページのアドレスが決まっていません。設定ファイルの [WEB] に "
             "URL=アドレス と書いてください。"));
    }
    return;
  }
  // Strict parsing makes a malformed address invalid instead of mending it, so what is opened is
  // what was written.
  const QUrl url(address, QUrl::StrictMode);
  if (!MayOpenAddress(url)) {
    if (showMessage) {
      showMessage(tr("「%1」は開けません。ＷＥＢページのアドレスには http:、https: または file: で"
                     "始まるものだけが使えます。")
                      .arg(address));
    }
    return;
  }
  if (openUrl && !openUrl(url) && showMessage)
    showMessage(tr("「%1」を開けませんでした。").arg(address));
}

std::unique_ptr<DialogSet> CreateInfoDialogs(TForm1& form) {
  // Drawn once the window is up: nothing of it is needed before.
  QTimer::singleShot(
      0, qApp, [] { QApplication::setWindowIcon(QIcon(QPixmap::fromImage(DrawProgramIcon(64)))); });
  return std::make_unique<InfoDialogs>(form, ProgramSettingsFile(),
                                       ManualCandidates(QCoreApplication::applicationDirPath()));
}

}  // namespace karune
