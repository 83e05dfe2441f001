// The connections of the stream's JACK ports to other programs' ports,
// noted while it plays and made again whenever it starts anew.

#include "app_audio_parts.h"

namespace app_audio {

namespace {

plat::AudioClientLinks gLinks;
// When they are noted next while the stream plays, and how often.
double gNextNote = 0.0;
const double kNoteSeconds = 1.0;

// The devices and first channels of the stream that runs (or just started).
plat::AudioStreamDevices StreamDevices() {
  plat::AudioStreamDevices d;
  if (!gActiveState) return d;
  d.input = gActiveState->mAudioInDev;
  d.output = gActiveState->mAudioOutDev;
  d.inputFirst = gActiveState->mAudioInChanL ? gActiveState->mAudioInChanL - 1u : 0u;
  d.outputFirst = gActiveState->mAudioOutChanL ? gActiveState->mAudioOutChanL - 1u : 0u;
  return d;
}

}  // namespace

void PrepareLinks() { gLinks.prepare(APP_PRODUCT_NAME); }

void NoteLinks() { gLinks.note(APP_PRODUCT_NAME, StreamDevices()); }

void RestoreLinks() { gLinks.restore(APP_PRODUCT_NAME, StreamDevices()); }

void DisconnectLinks() { gLinks.disconnect(); }

void NoteLinksNow(double now) {
  if (now < gNextNote) return;
  gNextNote = now + kNoteSeconds;
  if (OnJack()) NoteLinks();
}

void ForgetLinks() {
  gNextNote = 0.0;
  gLinks.forget();
}

}  // namespace app_audio

std::vector<std::string> NotedAudioLinks() { return app_audio::gLinks.describe(); }
