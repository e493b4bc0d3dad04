/*
 * Turns a cue number into a wave file and plays it through an audio module loaded at run time.
 * PlayCue takes fresh settings, checks the file before it touches any audio, and only then asks
 * about the output and loads the module; both answers are kept for later cues. The alert stands in
 * for a file that cannot play, silence for missing audio.
 */
#include "table/Sound.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include "settings/Confunit.h"
#include "table/AudioOut.h"

namespace karune {

std::string CueFile(const SoundSettings& s, int cue) {
  // Cue 1 reads files[0] and cue 4 files[3]; 0 or 5 gives the empty string.
  return cue >= 1 && cue <= 4 ? s.files[static_cast<size_t>(cue - 1)] : std::string();
}

SoundSettings DefaultSoundSettings(std::string_view programDirectory) {
  SoundSettings s;
  s.enabled = true;
  s.files[0] = std::string(programDirectory) + "CAUTION.WAV";
  s.files[1] = std::string(programDirectory) + "FIRE.WAV";
  return s;
}

#ifndef KARUNE_MODULE_FROM_BIN
#define KARUNE_MODULE_FROM_BIN "../lib/karune"
#endif

namespace {
QString ExeDirOr(const QString& exeDir) {
  return exeDir.isEmpty() ? QCoreApplication::applicationDirPath() : exeDir;
}
}  // namespace

std::string SoundFileDirectory(const QString& exeDir) {
  return WaveFileDirectory(QFile::encodeName(ExeDirOr(exeDir)).toStdString());
}

QStringList AudioModuleCandidates(const QString& exeDir) {
  const QString beside = ExeDirOr(exeDir);
  return {beside + QLatin1Char('/') + QLatin1String(AudioModuleName),
          QDir::cleanPath(beside + QLatin1String("/" KARUNE_MODULE_FROM_BIN)) + QLatin1Char('/') +
              QLatin1String(AudioModuleName)};
}

CuePlayer::CuePlayer(QObject* parent) : QObject(parent) {
  alert = [] { QApplication::beep(); };
  hasAudioOutput = [this] {
    AudioOut* a = Audio();
    return a && a->HasOutput();
  };
}

CuePlayer::~CuePlayer() = default;

AudioOut* CuePlayer::Audio() {
  if (audioLoaded_) return audio_;
  // Set before the search, so that a failed one is not repeated: later calls return null at once.
  audioLoaded_ = true;
  // Never unloaded: the sound objects made by it live as long as we do.
  for (const QString& path : AudioModuleCandidates()) {
    QLibrary module(path);
    if (auto make = reinterpret_cast<MakeAudioOutFn>(module.resolve(MakeAudioOutSymbol))) {
      audio_ = make(this);
      break;
    }
  }
  return audio_;
}

CueOutcome CuePlayer::PlayCue(int cue) {
  if (cue < 1 || cue > 4 || !settings) return CueOutcome::Silent;
  const SoundSettings s = settings();
  const std::string file = CueFile(s, cue);
  if (file.empty() || !s.enabled) return CueOutcome::Silent;

  current_ = QFile::decodeName(file.c_str());
  const QFileInfo info(current_);
  if (!info.isFile() || !info.isReadable()) {
    // Not Audio(): a missing file must not load the module just to stop it.
    if (audio_) audio_->Stop();  // the alert takes the place of what sounded
    if (alert) alert();
    return CueOutcome::Alert;
  }
  // The default hasAudioOutput goes through Audio(), so this question may already load the module.
  // An empty function counts as having output.
  if (outputKnown_ < 0) outputKnown_ = !hasAudioOutput || hasAudioOutput() ? 1 : 0;
  AudioOut* a = outputKnown_ ? Audio() : nullptr;
  if (!a) {
    if (!noAudioTold_ && onNoAudio) onNoAudio();
    noAudioTold_ = true;
    return CueOutcome::Silent;
  }
  // A copy, because current_ moves on: if another file has been started when this one fails, the
  // names differ and no alert sounds.
  const QString asked = current_;
  // A file that turns out not to play sounds the alert, but only while it
  // is still the cue asked for.
  if (!a->Play(current_, [this, asked] {
        if (current_ == asked && alert) alert();
      })) {
    if (alert) alert();
    return CueOutcome::Alert;
  }
  return CueOutcome::Played;
}

}  // namespace karune
