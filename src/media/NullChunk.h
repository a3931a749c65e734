#pragma once
// The process-wide chunks that stand for "nothing selected". The managers
// compare their current source or device with them. Made on first use,
// freed at exit; they hold no filter and are never probed.
#include <QString>

class TVideoSource;
class TAudioSource;
class TSubtitleSource;
class TDVDevice;
class TStreamDevice;

inline const QString kNoVideoName = QStringLiteral("Aucune Vidéo");
inline const QString kNoAudioName = QStringLiteral("Aucun Audio");
inline const QString kNoSubtitleName = QStringLiteral("Pas de sous-titres");

namespace NullChunks {
TVideoSource* Video();        // "Aucune Vidéo"
TAudioSource* Audio();        // "Aucun Audio"
TSubtitleSource* Subtitle();  // "Pas de sous-titres"
TDVDevice* DV();              // "Aucun DV"
TStreamDevice* Stream();      // "Aucun Stream"
// Makes the five chunks (start-up); later calls do nothing.
void Create();
}  // namespace NullChunks
