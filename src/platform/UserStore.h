#pragma once
// Per-user store of keys and typed values (the current user's registry).
//
// A tree of keys below one root. Key and value names compare without regard
// to case and keep the case they were created with. Paths are key names
// separated by "\"; empty components are ignored, so "Software\Borvelsoft\"
// and "Software\Borvelsoft" name the same key and "" names the root.
// Values hold raw bytes and a type (REG_SZ, REG_DWORD, REG_BINARY or any
// other number); the store never converts or checks them.
//
// One instance per file and process: TUserStore::Open returns the shared
// instance, so every user in the process sees the others' changes at once.
// Every operation is thread-safe. Changes are kept in memory and written to
// the file by Flush() (atomically: temporary file, then rename), and once more
// at process exit for stores that still hold unsaved changes.
//
// File layout (little-endian): the 8 bytes "FLREG\r\n\x1A", a 32-bit version
// (1), then records: tag byte, 32-bit payload length, payload, CRC-32 of tag,
// length and payload. 'K' = a key (payload: its full path in UTF-16LE); it
// becomes the current key. 'V' = a value of the current key (payload: 32-bit
// type, 32-bit name length in UTF-16 units, the name in UTF-16LE, then the
// data). 'E' = end of the store (empty payload). Loading stops at the first
// record that is truncated or damaged and keeps everything before it.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

enum : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

struct TRegValue {
    QString Name;
    uint32_t Type = REG_NONE;
    QByteArray Data;
};

// Outcome of reading a store file.
struct TUserStoreLoad {
    bool FileFound = false;  // the file existed and could be read
    bool Complete = false;   // the whole file was sound (end record reached)
    int Keys = 0;            // key records taken
    int Values = 0;          // value records taken
};

// Called after the new content is written to the temporary file and before
// it replaces the previous file. Returning false abandons the save: the
// temporary file is removed and the previous file stays as it was.
using TBeforeCommit = std::function<bool()>;

// Writes `data` to `path` through a temporary file in the same folder that is
// synced and renamed over `path`; creates the folder when missing. False when
// anything fails (the previous file is then untouched).
bool WriteFileAtomically(const QString& path, const QByteArray& data,
                         const TBeforeCommit& beforeCommit = {});

class TUserStore {
public:
    // The process-wide instance for `filePath` (loaded from it on first use).
    static std::shared_ptr<TUserStore> Open(const QString& filePath);
    // The instance for DefaultPath().
    static std::shared_ptr<TUserStore> Default();
    // $XDG_CONFIG_HOME/framelift/registry.dat ($XDG_CONFIG_HOME defaults to
    // ~/.config; a relative value is ignored), read at every call.
    static QString DefaultPath();
    // Flushes the instance of `filePath` and forgets it: the next Open loads
    // the file again. Holders of the old instance keep a detached copy.
    static void Unload(const QString& filePath);

    ~TUserStore();
    TUserStore(const TUserStore&) = delete;
    TUserStore& operator=(const TUserStore&) = delete;

    QString FilePath() const { return path_; }

    bool KeyExists(const QString& keyPath) const;
    // Creates the key and its missing parents; true when it exists afterwards.
    bool CreateKey(const QString& keyPath);
    // Deletes a key that has no sub-key (values go with it). The root cannot
    // be deleted.
    bool DeleteKey(const QString& keyPath);
    // Deletes a key with all its sub-keys. False when the key does not exist.
    bool DeleteTree(const QString& keyPath);
    // Names of the sub-keys (sorted without regard to case) and of the values
    // (in creation order); false when the key does not exist.
    bool SubKeys(const QString& keyPath, QStringList& names) const;
    bool ValueNames(const QString& keyPath, QStringList& names) const;

    // Creates or replaces a value of an existing key; false when the key does
    // not exist. A replaced value takes the case of the new name.
    bool SetValue(const QString& keyPath, const QString& name, uint32_t type,
                  const QByteArray& data);
    // False when the key or the value does not exist.
    bool QueryValue(const QString& keyPath, const QString& name, TRegValue& value) const;
    bool DeleteValue(const QString& keyPath, const QString& name);

    // Writes the store to its file when it holds unsaved changes. True when
    // nothing was pending or the file was written.
    bool Flush(const TBeforeCommit& beforeCommit = {});
    bool Dirty() const;
    // Drops the in-memory tree (unsaved changes included) and reads the file.
    TUserStoreLoad Reload();
    // The outcome of the latest load.
    TUserStoreLoad LastLoad() const;

    // The whole tree in the file layout above.
    QByteArray Serialize() const;
    // Replaces the tree by what `bytes` hold, as far as they are sound.
    TUserStoreLoad Deserialize(const QByteArray& bytes);

    // Splits a path into its non-empty components.
    static QStringList SplitPath(const QString& keyPath);

    // Largest file that is read; anything beyond is ignored.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

private:
    struct Node {
        QString Name;
        std::map<QString, std::unique_ptr<Node>> Children;  // by case-folded name
        std::vector<TRegValue> Values;
    };

    explicit TUserStore(const QString& path);

    Node* Find(const QString& keyPath) const;
    Node* FindOrCreate(const QStringList& parts);
    static std::vector<TRegValue>::iterator FindValue(Node& node, const QString& name);
    void SerializeNode(const Node& node, const QString& path, QByteArray& out) const;
    TUserStoreLoad LoadLocked();
    void KeepDamagedFileAside() const;
    TUserStoreLoad DeserializeLocked(const QByteArray& bytes);
    bool FlushLocked(const TBeforeCommit& beforeCommit);

    mutable std::mutex mutex_;
    QString path_;
    std::unique_ptr<Node> root_;
    bool dirty_ = false;
    bool damaged_ = false;  // the file was not sound when read: keep a copy before replacing it
    TUserStoreLoad lastLoad_;
};
