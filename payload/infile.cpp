#include "payload/infile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace payload {
namespace {

constexpr const char* kCannotFindData = "Unlocker is corrupted. Cannot find data.";

// Damage to the payload names no file: the message is the whole of it.
platform::Error Damage(std::string what) { return platform::Error{std::move(what), {}, {}}; }

}  // namespace

TInfile::TInfile(std::string filePath, std::int32_t maxText)
    : path_(std::move(filePath)), maxTextSize_(maxText) {}

TInfile::~TInfile() { Close(); }

platform::Status TInfile::Open() {
    Close();
    const platform::Status checked = CheckPayload();
    if (!checked) Close();
    return checked;
}

platform::Status TInfile::CheckPayload() {
    // Not waited on when it is a FIFO: only a regular file is an unlocker.
    file_ = platform::OpenRegularFile(path_, O_RDONLY);
    struct stat st {};
    if (!file_ || ::fstat(file_.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return platform::Error{"Error opening unlocker:", path_, {}};
    const std::int64_t fileLength = st.st_size;
    char trailer[kTrailerSize];
    if (fileLength < std::int64_t(kTrailerSize) ||
        platform::PreadAll(file_.Get(), fileLength - std::int64_t(kTrailerSize), trailer, kTrailerSize) !=
            kTrailerSize)
        return Damage(kCannotFindData);
    const std::int64_t payloadLength = GetU32(trailer);
    if (payloadLength > fileLength) return Damage(kCannotFindData);
    payloadStart_ = fileLength - payloadLength;
    blockEnd_ = fileLength - std::int64_t(kTrailerSize);

    char bytes[kHeaderSize];
    position_ = payloadStart_;
    if (ReadBlock(bytes, kHeaderSize) != kHeaderSize) return Damage("Unlocker is corrupted. Header is bad.");
    header_ = TPayloadHeader::Decode(bytes);
    if (header_.textSize > maxTextSize_ || header_.textSize < 1)
        return Damage("Unlocker is corrupted. Text size is bad.");
    itemStart_ = payloadStart_ + std::int64_t(kHeaderSize) + header_.textSize + header_.extraSize +
                 header_.logoSize;
    if (platform::Status extras = ReadExtras(); !extras) return extras;
    // A payload that says it carries a checksum and has none readable is damaged, not an
    // older packer's.
    if (header_.MarksChecksum() && !extras_.checksum) return Damage(kBadExtraBlock);
    item_ = TItemRecord();
    item_.moreItems = 1;
    return {};
}

const std::string& TInfile::ReadText() {
    if (!description_) {
        // textSize was checked against the build's bound at Open; what the block lacks is
        // simply not there.
        std::string text(static_cast<std::size_t>(header_.textSize), '\0');
        position_ = payloadStart_ + std::int64_t(kHeaderSize);
        text.resize(ReadBlock(text.data(), text.size()));
        text.resize(std::min(text.size(), text.find('\0')));
        description_ = std::move(text);
    }
    return *description_;
}

platform::Result<std::optional<Logo>> TInfile::LoadLogo() {
    if (header_.logoSize == 0) return std::optional<Logo>();
    const std::int64_t logoStart =
        payloadStart_ + std::int64_t(kHeaderSize) + header_.textSize + header_.extraSize;
    if (logoStart < 1) {
        Close();
        return Damage("Unlocker is corrupted. Cannot load logo.");
    }
    // The block is taken only as far as the payload holds it, and only when it can be a
    // logo at all: one damaged size never loads the whole payload.
    if (header_.logoSize < 0 || logoStart >= blockEnd_ ||
        std::uint64_t(header_.logoSize) > kMaxLogoBlockSize)
        return std::optional<Logo>();
    const std::int64_t size = std::min<std::int64_t>(header_.logoSize, blockEnd_ - logoStart);
    std::string block(static_cast<std::size_t>(size), '\0');
    position_ = logoStart;
    block.resize(ReadBlock(block.data(), block.size()));
    return ParseLogo(block);
}

void TInfile::Close() { file_.Reset(); }

bool TInfile::ReopenAtItems(bool computeChecksum) {
    Close();
    file_ = platform::OpenRegularFile(path_, O_RDONLY);
    if (!file_) return false;
    position_ = itemStart_;
    item_ = TItemRecord();
    item_.moreItems = 1;
    itemBytesRead_ = 0;
    hasher_.reset();
    hashOutOfOrder_ = false;
    if (extras_.checksum && computeChecksum) {
        hasher_ = std::make_unique<PayloadHasher>(ExtraStart() + extras_.checksumOffset -
                                                  payloadStart_);
        hashedTo_ = payloadStart_;
    }
    return position_ > 0;
}

ItemStep TInfile::NextItem() {
    if (item_.moreItems < 1) return {ItemStatus::End, {}};
    // Data of the last file item that the caller left unread is skipped, so the next record
    // is read where it stands. A folder item has no data, whatever its size says.
    if (item_.kind == ItemKind::File && itemBytesRead_ < item_.size)
        position_ += item_.size - itemBytesRead_;
    itemBytesRead_ = 0;
    char bytes[kItemRecordSize];
    if (ReadBlock(bytes, kItemRecordSize) != kItemRecordSize) return {ItemStatus::Unreadable, {}};
    item_ = TItemRecord::Decode(bytes);
    return {ItemStatus::Item, item_};
}

std::size_t TInfile::ReadItemData(char* buffer, std::size_t maximum) {
    const std::size_t left = item_.size - itemBytesRead_;
    const std::size_t n = std::min(maximum, left);
    const std::size_t r = ReadBlock(buffer, n);
    itemBytesRead_ += static_cast<std::uint32_t>(r);
    return r;
}

platform::Status TInfile::ReadExtras() {
    // This kit's entries are a few dozen bytes; a block of ours far larger is damage, and
    // is refused before anything is allocated for it.
    constexpr std::int32_t kMaxOwnExtraSize = 1 << 20;
    extras_ = PayloadExtras();
    if (header_.extraSize < std::int32_t(kExtraMagic.size())) return {};
    char magic[4];
    position_ = ExtraStart();
    if (ReadBlock(magic, sizeof magic) != sizeof magic ||
        std::string_view(magic, sizeof magic) != kExtraMagic)
        return {};
    if (header_.extraSize > kMaxOwnExtraSize || ExtraStart() + header_.extraSize > blockEnd_)
        return Damage(kBadExtraBlock);
    std::string block(static_cast<std::size_t>(header_.extraSize), '\0');
    position_ = ExtraStart();
    if (ReadBlock(block.data(), block.size()) != block.size()) return Damage(kBadExtraBlock);
    platform::Result<PayloadExtras> parsed = ParseExtraBlock(block);
    if (!parsed) return Damage(parsed.GetError().what);
    extras_ = std::move(parsed).Value();
    return {};
}

ChecksumVerdict TInfile::VerifyChecksum() {
    if (!hasher_) return ChecksumVerdict::None;
    HashUpTo(blockEnd_);
    const bool whole = !hashOutOfOrder_ && hashedTo_ == blockEnd_ &&
                       hasher_->Digest() == *extras_.checksum;
    hasher_.reset();
    return whole ? ChecksumVerdict::Matches : ChecksumVerdict::Damaged;
}

void TInfile::HashUpTo(std::int64_t offset) {
    char buffer[1 << 14];
    while (file_ && hashedTo_ < offset) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(offset - hashedTo_, std::int64_t(sizeof buffer)));
        const std::size_t n = platform::PreadAll(file_.Get(), hashedTo_, buffer, want);
        if (n == 0) break;
        hasher_->Update(buffer, n);
        hashedTo_ += std::int64_t(n);
    }
}

std::string TInfile::CardKey() const {
    std::string key = header_.cardKey.Text();
    return key.empty() ? std::string(kDefaultCardKey) : key;
}

std::size_t TInfile::ReadBlock(char* buffer, std::size_t count) {
    if (!file_ || position_ < 0 || position_ >= blockEnd_) return 0;
    count = static_cast<std::size_t>(
        std::min<std::int64_t>(std::int64_t(count), blockEnd_ - position_));
    const std::size_t n = platform::PreadAll(file_.Get(), position_, buffer, count);
    if (hasher_) {
        // The walk reads forward; what it skips is read for the checksum, what it reads
        // again cannot be what the checksum covers.
        HashUpTo(position_);
        if (position_ == hashedTo_) {
            hasher_->Update(buffer, n);
            hashedTo_ += std::int64_t(n);
        } else if (n > 0) {
            hashOutOfOrder_ = true;
        }
    }
    position_ += std::int64_t(n);
    return n;
}

}  // namespace payload
