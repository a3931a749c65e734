/*
 * Maps each section to a key of a TUserStore and each value to raw bytes with a type, converting
 * Qt types to and from those byte layouts. key_ holds the open key and stays empty until an
 * OpenPath succeeds; every value and listing operation fails while it is empty. OpenPath sets key_
 * and path_ together and only on success, so a failed open keeps the previous section. Within this
 * class, only Flush and the destructor ask the store to write out.
 */
#include "prefs/RegPreferencesMan.h"

#include <cstring>

namespace {

QByteArray LittleEndian(uint64_t v, int size)
{
    QByteArray out(size, '\0');
    // Byte i holds bits 8i to 8i+7, so LittleEndian(1, 4) gives 01 00 00 00.
    for (int i = 0; i < size; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

uint64_t FromLittleEndian(const QByteArray& data)
{
    uint64_t v = 0;
    // Working back from the last byte leaves the first byte lowest; callers check for 4 or 8 bytes
    // first.
    for (qsizetype i = data.size() - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(data[i]);
    return v;
}

}  // namespace

TRegPreferencesMan::TRegPreferencesMan(const QString& basePath, bool create,
                                       std::shared_ptr<TUserStore> store)
    : store_(store ? std::move(store) : TUserStore::Default()), base_(basePath)
{
    // Opens the base key itself, since SubPath of the empty name at an empty path is empty.
    path_.clear();
    OpenSection(QString(), create);
}

TRegPreferencesMan::~TRegPreferencesMan()
{
    // Reopens the parent without creating it; the store is flushed whether that succeeds or not.
    CloseSection();
    store_->Flush();
}

bool TRegPreferencesMan::Flush() { return store_->Flush(); }

bool TRegPreferencesMan::Flush(const TBeforeCommit& beforeCommit)
{
    return store_->Flush(beforeCommit);
}

QString TRegPreferencesMan::KeyFor(const QString& path) const
{
    return TUserStore::SplitPath(base_ + QLatin1Char('\\') + path).join(QLatin1Char('\\'));
}

bool TRegPreferencesMan::OpenPath(const QString& path, bool create)
{
    const QString key = KeyFor(path);
    // An existing key opens; a missing one opens only when `create` is true and CreateKey
    // succeeds.
    if (!store_->KeyExists(key) && !(create && store_->CreateKey(key)))
        return false;
    key_ = key;
    path_ = path;
    return true;
}

bool TRegPreferencesMan::OpenSection(const QString& name, bool create)
{
    return OpenPath(SubPath(name), create);
}

// Never creates, so the parent key must still exist.
bool TRegPreferencesMan::CloseSection() { return OpenPath(ParentPath(), false); }

bool TRegPreferencesMan::ListValues(QStringList& list)
{
    return key_ && store_->ValueNames(*key_, list);
}

bool TRegPreferencesMan::ListSections(QStringList& list)
{
    return key_ && store_->SubKeys(*key_, list);
}

bool TRegPreferencesMan::Query(const QString& name, QByteArray& data) const
{
    if (!key_)
        return false;
    TRegValue value;
    if (!store_->QueryValue(*key_, name, value))
        return false;
    data = value.Data;
    return true;
}

bool TRegPreferencesMan::Set(const QString& name, uint32_t type, const QByteArray& data)
{
    return key_ && store_->SetValue(*key_, name, type, data);
}

QByteArray TRegPreferencesMan::EncodeString(const QString& text)
{
    QByteArray data;
    // "ab" gives 61 00 62 00 00, five bytes.
    data.reserve(2 * text.size() + 1);
    for (QChar c : text) {
        data.append(char(c.unicode() & 0xFF));
        data.append(char(c.unicode() >> 8));
    }
    data.append('\0');
    return data;
}

QString TRegPreferencesMan::DecodeString(const QByteArray& data)
{
    // One byte is what EncodeString gives for the empty text.
    if (data.size() == 1)
        return QString();
    // Integer division drops an odd last byte: the 5 bytes from "ab" give 2 units and nothing to
    // chop, while 6 bytes ending 00 00 give 3 units and the last is removed.
    qsizetype units = data.size() / 2;
    QString text(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i)
        text[i] = QChar(char16_t(uint8_t(data[2 * i]) | uint8_t(data[2 * i + 1]) << 8));
    if (units > 0 && text[units - 1].unicode() == 0)
        text.chop(1);
    return text;
}

bool TRegPreferencesMan::WriteString(const QString& name, const QString& value)
{
    return Set(name, REG_SZ, EncodeString(value));
}

bool TRegPreferencesMan::ReadString(const QString& name, QString& value)
{
    QByteArray data;
    if (!Query(name, data))
        return false;
    value = DecodeString(data);
    return true;
}

bool TRegPreferencesMan::DeleteValue(const QString& name)
{
    return key_ && store_->DeleteValue(*key_, name);
}

bool TRegPreferencesMan::WriteBool(const QString& name, bool value)
{
    return Set(name, REG_DWORD, LittleEndian(value ? 1 : 0, 4));
}

bool TRegPreferencesMan::ReadBool(const QString& name, bool& value)
{
    QByteArray data;
    if (!Query(name, data) || data.size() != 4)
        return false;
    const uint64_t v = FromLittleEndian(data);
    if (v == 0)
        value = false;
    else if (v == 1)
        value = true;
    return true;
}

bool TRegPreferencesMan::WriteInteger(const QString& name, int value)
{
    return Set(name, REG_DWORD, LittleEndian(uint32_t(value), 4));
}

bool TRegPreferencesMan::ReadInteger(const QString& name, int& value)
{
    QByteArray data;
    if (!Query(name, data) || data.size() != 4)
        return false;
    // The uint32_t cast brings negatives back: FF FF FF FF reads as -1.
    value = int(uint32_t(FromLittleEndian(data)));
    return true;
}

bool TRegPreferencesMan::WriteFloat(const QString& name, double value)
{
    uint64_t bits = 0;
    // memcpy copies the double's bits unchanged; LittleEndian then fixes their byte order.
    std::memcpy(&bits, &value, sizeof bits);
    return Set(name, REG_BINARY, LittleEndian(bits, 8));
}

bool TRegPreferencesMan::ReadFloat(const QString& name, double& value)
{
    QByteArray data;
    if (!Query(name, data) || data.size() != 8)
        return false;
    const uint64_t bits = FromLittleEndian(data);
    std::memcpy(&value, &bits, sizeof value);
    return true;
}
