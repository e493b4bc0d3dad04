// The audio module: cues played with Qt Multimedia's sound effects.
#include <QAudioDevice>
#include <QHash>
#include <QMediaDevices>
#include <QObject>
#include <QSoundEffect>
#include <QUrl>

#include "table/AudioOut.h"

namespace karune {
namespace {

class SoundEffects : public QObject, public AudioOut {
 public:
  explicit SoundEffects(QObject* parent) : QObject(parent) {}

  bool HasOutput() override { return !QMediaDevices::audioOutputs().isEmpty(); }

  void Stop() override {
    for (QSoundEffect* e : std::as_const(effects_)) {
      if (e->isPlaying()) e->stop();
    }
  }

  bool Play(const QString& path, std::function<void()> onError) override {
    Stop();
    onError_ = std::move(onError);
    current_ = path;
    QSoundEffect* e = EffectFor(path);
    if (e->status() == QSoundEffect::Error) return false;
    // Starts once loaded when the file is still being read.
    e->play();
    return true;
  }

 private:
  // One effect per file, so that a file is read only once.
  QSoundEffect* EffectFor(const QString& path) {
    if (QSoundEffect* e = effects_.value(path)) return e;
    auto* e = new QSoundEffect(this);
    connect(e, &QSoundEffect::statusChanged, this, [this, e, path] {
      if (e->status() == QSoundEffect::Error && current_ == path && onError_) onError_();
    });
    e->setSource(QUrl::fromLocalFile(path));
    effects_.insert(path, e);
    return e;
  }

  QHash<QString, QSoundEffect*> effects_;
  QString current_;
  std::function<void()> onError_;
};

}  // namespace
}  // namespace karune

extern "C" Q_DECL_EXPORT karune::AudioOut* karune_make_audio_out(QObject* parent) {
  return new karune::SoundEffects(parent);
}
