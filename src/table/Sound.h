// The four sound cues: which file each plays, and playing it without holding
// up the game.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>

#include "settings/Settings.h"

namespace karune {

class AudioOut;

// The file of cue 1..4, in the file system's bytes; empty for any other
// number.
std::string CueFile(const SoundSettings& s, int cue);

// Sounds on, the two wave files that come with the program, no winner or
// defeat sound. programDirectory ends in a separator.
SoundSettings DefaultSoundSettings(std::string_view programDirectory);
// Where the two wave files that come with the program lie: beside the
// executable, or for an installed program its data folder (share/karune);
// with a trailing separator, in the file system's bytes. exeDir defaults to
// the executable's directory.
std::string SoundFileDirectory(const QString& exeDir = QString());
// The audio module's files to try, in order: beside the executable, then
// the installed program's module folder (lib/karune).
QStringList AudioModuleCandidates(const QString& exeDir = QString());

enum class CueOutcome { Silent, Played, Alert };

class CuePlayer : public QObject {
  Q_OBJECT

 public:
  explicit CuePlayer(QObject* parent = nullptr);
  ~CuePlayer() override;

  // Read at every cue, so that a change takes effect with the next one.
  std::function<SoundSettings()> settings;
  // The platform's alert sound; QApplication::beep unless replaced.
  std::function<void()> alert;
  // Whether there is any audio output; asked once, at the first cue with a
  // file to play. By default the audio module answers.
  std::function<bool()> hasAudioOutput;
  // Told once, the first time a cue cannot sound for want of an audio
  // output or of the audio module.
  std::function<void()> onNoAudio;

  // Starts the cue's file and returns at once; a cue still sounding stops.
  // A file that cannot be read or played sounds the alert instead; with no
  // audio output (or no audio module) the cue is silent.
  CueOutcome PlayCue(int cue);

  // The file of the last cue started.
  const QString& currentFile() const { return current_; }

 private:
  AudioOut* Audio();

  AudioOut* audio_ = nullptr;
  bool audioLoaded_ = false;
  QString current_;
  int outputKnown_ = -1;  // -1 not asked yet, else 0 or 1
  bool noAudioTold_ = false;
};

}  // namespace karune
