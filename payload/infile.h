#pragma once

// The reader of the unlocker's own file: finds the payload from the file's last four bytes,
// checks it, keeps its header for the whole run, hands out the description text and the
// logo, and streams the items to the installer.

#include "payload/logo.h"
#include "payload/payload_checksum.h"
#include "payload/payload_extra.h"
#include "payload/payload_layout.h"

#include "platform/file_io.h"
#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace payload {

// A payload that cannot be used comes back as a platform::Error, its text UTF-8; the
// unlocker shows it in a box captioned "Error" and ends with exit code 1. An error naming
// the file is the file's own (it cannot be opened as an unlocker); one naming no file is
// damage to the payload (a download cut short, bytes changed on the way), which another
// download mends, and the unlocker then adds kDownloadAgain.
inline bool IsDamage(const platform::Error& error) { return error.file.empty(); }

// The advice every message about a damaged unlocker ends with.
inline constexpr const char* kDownloadAgain = "Please download it again.";

// What a payload's checksum says of the bytes read since ReopenAtItems.
enum class ChecksumVerdict { None, Matches, Damaged };

// What `NextItem` found.
enum class ItemStatus { Item, End, Unreadable };
struct ItemStep {
    ItemStatus status = ItemStatus::End;
    TItemRecord item;   // for ItemStatus::Item
};

class TInfile {
public:
    // `maxTextSize` is the build's bound on the description text (`MaxTextSize`).
    TInfile(std::string path, std::int32_t maxTextSize);
    ~TInfile();
    TInfile(const TInfile&) = delete;
    TInfile& operator=(const TInfile&) = delete;

    // Opens the file, finds and checks the payload, and leaves the file open; else the
    // error of the check that failed, the file closed.
    platform::Status Open();

    // The description text, up to its NUL; empty when nothing could be read. Read from the
    // file once, then kept for the life of the reader.
    const std::string& ReadText();

    // The logo, or nothing when the payload has none or it is damaged; an error (the file
    // closed) when the logo's start cannot be reached.
    platform::Result<std::optional<Logo>> LoadLogo();

    void Close();

    // Opens the file again and moves to the first item record; false when the file does not
    // open or the position is not past the start of the file. When the payload carries a
    // checksum, the walk that follows computes it over every byte it reads, unless
    // `computeChecksum` is false (a walk over the records alone, which skips the data).
    // Every walk starts anew at the first item.
    bool ReopenAtItems(bool computeChecksum = true);

    // Moves to the next item: the item, the end once no item follows, or Unreadable when
    // its record cannot be read whole.
    ItemStep NextItem();

    // Up to `maximum` bytes of the current item's data; 0 at its end, or when the file ends
    // before it.
    std::size_t ReadItemData(char* buffer, std::size_t maximum);

    // After the walk: reads whatever of the payload the walk left unread and compares the
    // checksum. None when the payload carries no checksum (an older packer's).
    ChecksumVerdict VerifyChecksum();

    // Header accessors, valid after Open.
    const TPayloadHeader& Header() const { return header_; }
    std::string PublisherName() const { return header_.publisherName.Text(); }
    std::string VoicePhone() const { return header_.voicePhone.Text(); }
    std::string FaxPhone() const { return header_.faxPhone.Text(); }
    std::string EmailAddress() const { return header_.emailAddress.Text(); }
    std::string ProductCode() const { return header_.productCode.Text(); }
    std::string ProductName() const { return header_.productName.Text(); }
    std::string PriceText() const { return header_.priceText.Text(); }
    std::string FolderName() const { return header_.folderName.Text(); }
    // The card number key text; the shared default when the payload carries none.
    std::string CardKey() const;
    // What the extra block carries (the card public key, the checksum); read at Open.
    const PayloadExtras& Extras() const { return extras_; }
    // Where the extra block begins in the file.
    std::int64_t ExtraStart() const {
        return payloadStart_ + std::int64_t(kHeaderSize) + header_.textSize;
    }
    std::uint32_t InstallSize() const { return header_.installSize; }
    std::uint16_t RunOption() const { return header_.runOption; }
    bool CardVisa() const { return header_.cardFlags & kCardVisa; }
    bool CardMasterCard() const { return header_.cardFlags & kCardMasterCard; }
    bool CardAmex() const { return header_.cardFlags & kCardAmex; }
    bool CardDiscover() const { return header_.cardFlags & kCardDiscover; }
    bool OrderByPhone() const { return header_.orderMethods & kOrderByPhone; }
    bool OrderByFax() const { return header_.orderMethods & kOrderByFax; }
    bool OrderByEmail() const { return header_.orderMethods & kOrderByEmail; }

    const std::string& Path() const { return path_; }
    std::int64_t PayloadStart() const { return payloadStart_; }
    std::int64_t ItemStart() const { return itemStart_; }
    // Where the payload ends: the first byte of the trailer. Nothing is read from there on.
    std::int64_t BlockEnd() const { return blockEnd_; }
    // The file offset of the next byte an item read takes.
    std::int64_t Position() const { return position_; }

private:
    // Open's checks, on the file it opens; Open closes it when one fails.
    platform::Status CheckPayload();
    // Reads up to `count` bytes at `position_`, never past the block's end, and moves on.
    std::size_t ReadBlock(char* buffer, std::size_t count);
    // Feeds the checksum with the payload's bytes up to `offset` that it has not seen.
    void HashUpTo(std::int64_t offset);

    std::string path_;
    platform::UniqueFd file_;   // open on `path_` while reading
    std::int32_t maxTextSize_;
    std::int64_t payloadStart_ = 0;
    std::int64_t itemStart_ = 0;
    std::int64_t blockEnd_ = 0;
    std::int64_t position_ = 0;
    // Reads this kit's extra block when the payload carries one; an error when it is
    // damaged.
    platform::Status ReadExtras();

    TPayloadHeader header_;
    PayloadExtras extras_;
    TItemRecord item_;
    std::uint32_t itemBytesRead_ = 0;
    std::optional<std::string> description_;   // once ReadText has read it

    std::unique_ptr<PayloadHasher> hasher_;   // while a walk computes the checksum
    std::int64_t hashedTo_ = 0;               // file offset up to which it has been fed
    bool hashOutOfOrder_ = false;             // a read went back over hashed bytes
};

}  // namespace payload
