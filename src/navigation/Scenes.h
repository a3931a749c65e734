#pragma once
// Scene lists read from the ".scn" file beside a video, and the look-ups that
// scene navigation uses. Frame numbers count from 0 at the start of the video.
#include <QString>

#include <cstdint>
#include <vector>

struct TScene {
    QString FileName;         // the scene file it was read from
    int32_t StartFrame = 0;   // first frame of the scene
    int32_t SecondValue = 0;  // second number of the record; not used by navigation

    bool operator==(const TScene&) const = default;
};

// Scenes in file order (not sorted).
class TScenesList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    const TScene& operator[](int index) const { return FItems[static_cast<size_t>(index)]; }
    const std::vector<TScene>& Items() const { return FItems; }
    void Add(TScene scene) { FItems.push_back(std::move(scene)); }
    void Clear() { FItems.clear(); }

    bool operator==(const TScenesList&) const = default;

private:
    std::vector<TScene> FItems;
};

// Reads the scene file at `path` into `list`.
// - No such file, or a file that cannot be opened or whose header and first
//   scene are incomplete: false, the list unchanged.
// - Otherwise the list is cleared and filled with the first scene and then one
//   scene per complete following record. Returns true when every announced
//   record was read; false when the file ends early, the complete scenes read
//   so far staying in the list. Nothing is read past the end of the file.
bool LoadScenes(TScenesList& list, const QString& path);

// Going from the last scene to the first, the start of the first scene that
// starts before `frame` (or at a negative frame); 0 when none. A negative start
// gives 0, the start of the video.
int64_t PreviousSceneStart(const TScenesList& list, int64_t frame);

// Going from the first scene to the last, the start of the first scene that
// starts at a non-negative frame after `frame`; `otherwise` when none.
int64_t NextSceneStart(const TScenesList& list, int64_t frame, int64_t otherwise);

// The scene at `index`, or nullptr when out of range.
const TScene* SceneAt(const TScenesList& list, int index);
