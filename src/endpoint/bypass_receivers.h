// What the bypass observers tell: whether the enhancement is bypassed.
#pragma once

// Bypassed for the current speaker configuration, or not.
class SpeakerModeChangeReceiver {
 public:
  virtual ~SpeakerModeChangeReceiver() = default;
  virtual void OnSpeakerModeChanged(bool bypassed) = 0;
};

// Bypassed for an active recording stream, or not.
class RecordingStreamModeChangeReceiver {
 public:
  virtual ~RecordingStreamModeChangeReceiver() = default;
  virtual void OnRecordingStreamModeChanged(bool bypassed) = 0;
};
