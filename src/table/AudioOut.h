// What the cues need of an audio system. The one behind it lives in a module
// of its own (Qt Multimedia and the sound libraries under it), loaded when
// the first cue is due, so that starting the program never waits for it.
#pragma once

#include <QString>
#include <functional>

class QObject;

namespace karune {

class AudioOut {
 public:
  virtual ~AudioOut() = default;
  // Whether any audio output device exists.
  virtual bool HasOutput() = 0;
  // Stops whatever sounds and starts the file; returns at once. False when
  // the file is already known not to play; onError runs later (GUI thread)
  // if it turns out so while loading.
  virtual bool Play(const QString& path, std::function<void()> onError) = 0;
  virtual void Stop() = 0;
};

// The module's one entry; the object is a child of parent.
using MakeAudioOutFn = AudioOut* (*)(QObject* parent);
inline constexpr char MakeAudioOutSymbol[] = "karune_make_audio_out";
// The module's file name without prefix and suffix, beside the executable.
inline constexpr char AudioModuleName[] = "karune_audio";

}  // namespace karune
