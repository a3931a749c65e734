/*
 * Keeps a tree of keys, each with named typed values, in memory and writes it whole to a single
 * file. Open hands out one shared store per cleaned absolute path from a process-wide registry,
 * loading the file on first use. The methods that read or change the tree take the store's mutex
 * and mark it dirty on change. Flush serializes the tree as a header followed by CRC-checked
 * records (K for a key path, V for a value of the last key, E for the end) and replaces the file
 * atomically. Loading stops at the first bad record and keeps what came before; a partly read file
 * is kept aside before it is overwritten.
 */
#include "platform/UserStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// File header: these eight bytes, then kVersion as a 32-bit little-endian number; a file that does
// not start so loads as an empty tree.
constexpr char kMagic[8] = {'F', 'L', 'R', 'E', 'G', '\r', '\n', '\x1A'};
constexpr uint32_t kVersion = 1;
// Deepest key path FindOrCreate accepts, counted in path parts; deeper paths are refused.
constexpr int kMaxDepth = 512;

// Byte-at-a-time CRC-32 table for the reflected polynomial, built once on first use under C++
// static-local initialisation.
const std::array<uint32_t, 256>& CrcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Starts from all ones and inverts the result, so an empty input gives 0.
uint32_t Crc32(const char* data, qsizetype size)
{
    const auto& table = CrcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        c = table[(c ^ static_cast<uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Little-endian: 0x11223344 goes out as 44 33 22 11, and GetU32 reads it back the same way.
void PutU32(QByteArray& out, uint32_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char((v >> 24) & 0xFF)};
    out.append(b, 4);
}

uint32_t GetU32(const char* p)
{
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

// Writes each UTF-16 code unit low byte first; a surrogate pair is written as its two units,
// without conversion.
void PutUtf16(QByteArray& out, const QString& s)
{
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const char b[2] = {char(u & 0xFF), char(u >> 8)};
        out.append(b, 2);
    }
}

// Reads units code units (2 × units bytes), which the caller has checked are present.
QString GetUtf16(const char* p, qsizetype units)
{
    QString s(units, Qt::Uninitialized);
    QChar* d = s.data();
    for (qsizetype i = 0; i < units; ++i)
        d[i] = QChar(char16_t(uint8_t(p[2 * i]) | uint8_t(p[2 * i + 1]) << 8));
    return s;
}

// Record layout: tag byte, 4-byte payload length, payload, then a CRC-32 over tag, length and
// payload. An empty payload makes a 9-byte record, the smallest DeserializeLocked accepts.
void PutRecord(QByteArray& out, char tag, const QByteArray& payload)
{
    const qsizetype start = out.size();
    out.append(tag);
    PutU32(out, uint32_t(payload.size()));
    out.append(payload);
    PutU32(out, Crc32(out.constData() + start, out.size() - start));
}

// Map key of a child: folding makes "Video" and "VIDEO" the same key, while Node::Name keeps the
// spelling given when the key was created.
QString Folded(const QString& name) { return name.toCaseFolded(); }

// Loops because write may take fewer bytes than asked, and retries when a signal interrupts it.
bool WriteAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Flushing every store in the destructor writes pending changes at process exit.
struct Registry {
    std::mutex mutex;
    std::map<QString, std::shared_ptr<TUserStore>> stores;
    ~Registry()
    {
        // Process exit: nothing of the user's changes is lost.
        for (auto& [path, store] : stores)
            store->Flush();
    }
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// "/a/./b/../c.dat", and the relative "c.dat" resolved from /a, both give the key "/a/c.dat", so
// both share one store.
QString RegistryKey(const QString& filePath)
{
    return QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
}

}  // namespace

// Writes data to a unique temporary file next to path, syncs it, runs beforeCommit, then renames
// it over path, so readers see the old file or the new one whole. On any failure the temporary
// file is removed and path is untouched. The directory is synced after the rename so the new name
// lasts; a failure of that sync is not reported.
bool WriteFileAtomically(const QString& path, const QByteArray& data,
                         const TBeforeCommit& beforeCommit)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QByteArray tmpl = QFile::encodeName(info.absoluteFilePath()) + ".tmp-XXXXXX";
    // mkostemp replaces the XXXXXX in place, so tmpl holds the real name afterwards.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, data.constData(), data.size()) && ::fsync(fd) == 0;
    // close is checked even after a failed write, since it can report a deferred write error; both
    // must succeed.
    ok = (::close(fd) == 0) && ok;
    // beforeCommit can refuse the replacement after the data is already on disk.
    if (ok && beforeCommit)
        ok = beforeCommit();
    if (ok)
        ok = ::rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) == 0;
    if (!ok) {
        ::unlink(tmpl.constData());
        return false;
    }
    const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// ---------------------------------------------------------------------------

std::shared_ptr<TUserStore> TUserStore::Open(const QString& filePath)
{
    // The registry lock is held while the file loads, so two threads opening the same path get one
    // store and one load.
    Registry& reg = TheRegistry();
    const QString key = RegistryKey(filePath);
    std::lock_guard guard(reg.mutex);
    auto it = reg.stores.find(key);
    if (it != reg.stores.end())
        return it->second;
    std::shared_ptr<TUserStore> store(new TUserStore(key));
    {
        // LoadLocked expects the store's mutex to be held.
        std::lock_guard lock(store->mutex_);
        store->LoadLocked();
    }
    reg.stores.emplace(key, store);
    return store;
}

std::shared_ptr<TUserStore> TUserStore::Default() { return Open(DefaultPath()); }

QString TUserStore::DefaultPath()
{
    // An empty or relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and
    // ~/.config is used.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/framelift/registry.dat");
}

void TUserStore::Unload(const QString& filePath)
{
    Registry& reg = TheRegistry();
    std::lock_guard guard(reg.mutex);
    auto it = reg.stores.find(RegistryKey(filePath));
    if (it == reg.stores.end())
        return;
    // Flushed before it is forgotten, so that the next Open reads the changes.
    it->second->Flush();
    // Callers still holding the shared pointer keep this store; only later Opens get a fresh one
    // read from disk.
    reg.stores.erase(it);
}

TUserStore::TUserStore(const QString& path) : path_(path), root_(std::make_unique<Node>()) {}

TUserStore::~TUserStore()
{
    // Deep trees are taken apart without recursion.
    std::vector<std::unique_ptr<Node>> pending;
    pending.push_back(std::move(root_));
    while (!pending.empty()) {
        // Each node's children are moved onto the stack before the node is freed at the end of the
        // loop body, so freeing never cascades through a deep chain of unique_ptrs.
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        if (!node)
            continue;
        for (auto& [name, child] : node->Children)
            pending.push_back(std::move(child));
    }
}

// Backslash separates parts, and empty parts are dropped: "\a\\b\" and "a\b" name the same key,
// and an empty path names the root.
QStringList TUserStore::SplitPath(const QString& keyPath)
{
    return keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// Lookup only: nothing is created. Returns the root for an empty path and null at the first
// missing part.
TUserStore::Node* TUserStore::Find(const QString& keyPath) const
{
    Node* node = root_.get();
    for (const QString& part : SplitPath(keyPath)) {
        auto it = node->Children.find(Folded(part));
        if (it == node->Children.end())
            return nullptr;
        node = it->second.get();
    }
    return node;
}

// Creates each missing part under its folded name, keeping the given spelling as the node's name,
// and marks the store dirty only when a node is added. Paths deeper than kMaxDepth give null and
// create nothing.
TUserStore::Node* TUserStore::FindOrCreate(const QStringList& parts)
{
    if (parts.size() > kMaxDepth)
        return nullptr;
    Node* node = root_.get();
    for (const QString& part : parts) {
        auto& slot = node->Children[Folded(part)];
        if (!slot) {
            slot = std::make_unique<Node>();
            slot->Name = part;
            dirty_ = true;
        }
        node = slot.get();
    }
    return node;
}

// Values sit in a vector searched linearly and case-insensitively, in insertion order, which is
// also the order serialization writes; end() when absent.
std::vector<TRegValue>::iterator TUserStore::FindValue(Node& node, const QString& name)
{
    auto it = node.Values.begin();
    for (; it != node.Values.end(); ++it)
        if (it->Name.compare(name, Qt::CaseInsensitive) == 0)
            break;
    return it;
}

bool TUserStore::KeyExists(const QString& keyPath) const
{
    std::lock_guard lock(mutex_);
    return Find(keyPath) != nullptr;
}

bool TUserStore::CreateKey(const QString& keyPath)
{
    std::lock_guard lock(mutex_);
    return FindOrCreate(SplitPath(keyPath)) != nullptr;
}

// Removes only a key without subkeys; its values go with it. An empty path (the root) fails.
bool TUserStore::DeleteKey(const QString& keyPath)
{
    std::lock_guard lock(mutex_);
    QStringList parts = SplitPath(keyPath);
    if (parts.isEmpty())
        return false;
    const QString last = parts.takeLast();
    Node* parent = Find(parts.join(QLatin1Char('\\')));
    if (!parent)
        return false;
    auto it = parent->Children.find(Folded(last));
    if (it == parent->Children.end() || !it->second->Children.empty())
        return false;
    parent->Children.erase(it);
    dirty_ = true;
    return true;
}

// The subtree is unlinked under the lock and freed after the lock is released, so tearing down a
// large tree does not hold other callers up.
bool TUserStore::DeleteTree(const QString& keyPath)
{
    std::unique_ptr<Node> removed;
    {
        std::lock_guard lock(mutex_);
        QStringList parts = SplitPath(keyPath);
        if (parts.isEmpty())
            return false;
        const QString last = parts.takeLast();
        Node* parent = Find(parts.join(QLatin1Char('\\')));
        if (!parent)
            return false;
        auto it = parent->Children.find(Folded(last));
        if (it == parent->Children.end())
            return false;
        removed = std::move(it->second);
        parent->Children.erase(it);
        dirty_ = true;
    }
    // Children before parents, without recursion.
    std::vector<std::unique_ptr<Node>> pending;
    pending.push_back(std::move(removed));
    while (!pending.empty()) {
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        for (auto& [name, child] : node->Children)
            pending.push_back(std::move(child));
    }
    return true;
}

// Names are appended to what names already holds, in order of the folded keys, not of creation.
bool TUserStore::SubKeys(const QString& keyPath, QStringList& names) const
{
    std::lock_guard lock(mutex_);
    const Node* node = Find(keyPath);
    if (!node)
        return false;
    for (const auto& [folded, child] : node->Children)
        names.append(child->Name);
    return true;
}

bool TUserStore::ValueNames(const QString& keyPath, QStringList& names) const
{
    std::lock_guard lock(mutex_);
    const Node* node = Find(keyPath);
    if (!node)
        return false;
    for (const TRegValue& v : node->Values)
        names.append(v.Name);
    return true;
}

// The key must already exist. A value whose name matches in any case is replaced whole, including
// its name's spelling.
bool TUserStore::SetValue(const QString& keyPath, const QString& name, uint32_t type,
                          const QByteArray& data)
{
    std::lock_guard lock(mutex_);
    Node* node = Find(keyPath);
    if (!node)
        return false;
    auto it = FindValue(*node, name);
    if (it == node->Values.end())
        node->Values.push_back(TRegValue{name, type, data});
    else
        *it = TRegValue{name, type, data};
    dirty_ = true;
    return true;
}

bool TUserStore::QueryValue(const QString& keyPath, const QString& name, TRegValue& value) const
{
    std::lock_guard lock(mutex_);
    Node* node = Find(keyPath);
    if (!node)
        return false;
    auto it = FindValue(*node, name);
    if (it == node->Values.end())
        return false;
    value = *it;
    return true;
}

bool TUserStore::DeleteValue(const QString& keyPath, const QString& name)
{
    std::lock_guard lock(mutex_);
    Node* node = Find(keyPath);
    if (!node)
        return false;
    auto it = FindValue(*node, name);
    if (it == node->Values.end())
        return false;
    node->Values.erase(it);
    dirty_ = true;
    return true;
}

bool TUserStore::Dirty() const
{
    std::lock_guard lock(mutex_);
    return dirty_;
}

bool TUserStore::Flush(const TBeforeCommit& beforeCommit)
{
    std::lock_guard lock(mutex_);
    return FlushLocked(beforeCommit);
}

// A clean store writes nothing and reports success. dirty_ stays set when the write fails, so a
// later Flush tries again.
bool TUserStore::FlushLocked(const TBeforeCommit& beforeCommit)
{
    if (!dirty_)
        return true;
    // The tree holds only what could be read, so the old file's bytes are kept aside before the
    // first write over it.
    if (damaged_)
        KeepDamagedFileAside();
    QByteArray bytes;
    bytes.append(kMagic, sizeof kMagic);
    PutU32(bytes, kVersion);
    SerializeNode(*root_, QString(), bytes);
    PutRecord(bytes, 'E', QByteArray());
    if (!WriteFileAtomically(path_, bytes, beforeCommit))
        return false;
    dirty_ = false;
    damaged_ = false;
    return true;
}

void TUserStore::KeepDamagedFileAside() const
{
    // The file was only partly read: it is kept whole beside the new one. A
    // second link to it survives the rename that replaces it; where links are
    // not possible, its bytes are copied.
    const QByteArray from = QFile::encodeName(QFileInfo(path_).absoluteFilePath());
    const QByteArray aside = from + ".damaged";
    // A missing or empty file has nothing worth keeping.
    if (QFileInfo(path_).size() <= 0)
        return;
    QByteArray tmpl = from + ".tmp-XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return;
    ::close(fd);
    ::unlink(tmpl.constData());
    // mkostemp only reserved a free name. The empty file was removed so that link can create that
    // name as a second link to the old file, and rename then moves it to .damaged, replacing an
    // earlier one.
    if (::link(from.constData(), tmpl.constData()) == 0) {
        if (::rename(tmpl.constData(), aside.constData()) != 0)
            ::unlink(tmpl.constData());
        return;
    }
    // The fallback copy is written atomically, so a .damaged file is never half written.
    QFile old(path_);
    if (old.open(QIODevice::ReadOnly))
        WriteFileAtomically(QFile::decodeName(aside), old.readAll());
}

TUserStoreLoad TUserStore::Reload()
{
    std::lock_guard lock(mutex_);
    return LoadLocked();
}

TUserStoreLoad TUserStore::LastLoad() const
{
    std::lock_guard lock(mutex_);
    return lastLoad_;
}

// A missing or unreadable file loads as an empty tree with FileFound false. At most MaxFileSize
// bytes are read, so a longer file whose end record lies past that cut counts as incomplete.
TUserStoreLoad TUserStore::LoadLocked()
{
    QFile file(path_);
    QByteArray bytes;
    bool found = false;
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        bytes = file.read(MaxFileSize);
        found = true;
    }
    TUserStoreLoad result = DeserializeLocked(bytes);
    result.FileFound = found;
    // Only a file that exists but whose end record was not reached counts as damaged, so the next
    // Flush keeps it aside.
    damaged_ = found && !result.Complete;
    dirty_ = false;
    lastLoad_ = result;
    return result;
}

QByteArray TUserStore::Serialize() const
{
    std::lock_guard lock(mutex_);
    QByteArray bytes;
    bytes.append(kMagic, sizeof kMagic);
    PutU32(bytes, kVersion);
    SerializeNode(*root_, QString(), bytes);
    PutRecord(bytes, 'E', QByteArray());
    return bytes;
}

// Uses a stack of (node, path) pairs. Children are pushed in reverse, so they pop, and are
// written, in map order. Each key writes a K record of its full path (empty for the root), then
// its V records, so on reading each V belongs to the K before it. V payload: type, name length in
// UTF-16 units, name, then raw data.
void TUserStore::SerializeNode(const Node& top, const QString& topPath, QByteArray& out) const
{
    // Depth first, parents before children, without recursion.
    std::vector<std::pair<const Node*, QString>> pending{{&top, topPath}};
    while (!pending.empty()) {
        auto [node, path] = pending.back();
        pending.pop_back();
        QByteArray key;
        PutUtf16(key, path);
        PutRecord(out, 'K', key);
        for (const TRegValue& v : node->Values) {
            QByteArray payload;
            PutU32(payload, v.Type);
            PutU32(payload, uint32_t(v.Name.size()));
            PutUtf16(payload, v.Name);
            payload.append(v.Data);
            PutRecord(out, 'V', payload);
        }
        for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it) {
            const QString childPath =
                path.isEmpty() ? it->second->Name : path + QLatin1Char('\\') + it->second->Name;
            pending.emplace_back(it->second.get(), childPath);
        }
    }
}

// Loads from bytes instead of the file and marks the store dirty, so the next Flush writes the
// imported tree to the store's own file.
TUserStoreLoad TUserStore::Deserialize(const QByteArray& bytes)
{
    std::lock_guard lock(mutex_);
    TUserStoreLoad result = DeserializeLocked(bytes);
    dirty_ = true;
    return result;
}

// Always starts from an empty tree; a bad header leaves it empty with Complete false.
TUserStoreLoad TUserStore::DeserializeLocked(const QByteArray& bytes)
{
    TUserStoreLoad result;
    {
        // Replace the tree; the old one is taken apart without recursion.
        std::vector<std::unique_ptr<Node>> pending;
        pending.push_back(std::move(root_));
        while (!pending.empty()) {
            std::unique_ptr<Node> node = std::move(pending.back());
            pending.pop_back();
            if (!node)
                continue;
            for (auto& [name, child] : node->Children)
                pending.push_back(std::move(child));
        }
        root_ = std::make_unique<Node>();
    }
    const char* p = bytes.constData();
    const qsizetype size = bytes.size();
    if (size < qsizetype(sizeof kMagic) + 4 || std::memcmp(p, kMagic, sizeof kMagic) != 0 ||
        GetU32(p + sizeof kMagic) != kVersion)
        return result;
    qsizetype pos = sizeof kMagic + 4;
    Node* current = root_.get();
    while (pos < size) {
        if (size - pos < 9)
            break;  // truncated record header
        const char tag = p[pos];
        const uint32_t len = GetU32(p + pos + 1);
        if (qsizetype(len) > size - pos - 9)
            break;  // truncated or absurd length
        const char* payload = p + pos + 5;
        // Reading stops here: everything before this record is kept and Complete stays false.
        if (GetU32(payload + len) != Crc32(p + pos, 5 + qsizetype(len)))
            break;  // damaged
        pos += 9 + qsizetype(len);
        if (tag == 'E') {
            result.Complete = true;
            break;
        }
        if (tag == 'K') {
            if (len % 2 != 0)
                break;
            // Keys are created along their whole path, so a K record for a\b also creates a. A
            // path deeper than kMaxDepth gives null, and the V records after it are skipped until
            // the next K.
            current = FindOrCreate(SplitPath(GetUtf16(payload, len / 2)));
            if (current)
                ++result.Keys;
        } else if (tag == 'V') {
            // The payload is shorter than type plus name length, so the record is malformed and
            // reading stops.
            if (len < 8)
                break;
            const uint32_t type = GetU32(payload);
            const uint32_t units = GetU32(payload + 4);
            // The name may not run past the payload; whatever follows it is the data. With len 20
            // and units 3, the name takes 6 bytes and the data 20 − 8 − 6 = 6 bytes.
            if (units > (len - 8) / 2)
                break;
            if (!current)
                continue;  // value of a key that could not be taken
            TRegValue v;
            v.Type = type;
            v.Name = GetUtf16(payload + 8, units);
            v.Data = QByteArray(payload + 8 + 2 * units, qsizetype(len - 8 - 2 * units));
            // A repeated name within one key overwrites the earlier value, as SetValue does.
            auto it = FindValue(*current, v.Name);
            if (it == current->Values.end())
                current->Values.push_back(std::move(v));
            else
                *it = std::move(v);
            // Counts records taken, duplicates included.
            ++result.Values;
        }
        // Unknown tags of sound records are skipped.
    }
    return result;
}
