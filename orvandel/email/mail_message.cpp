// One e-mail message, parsed with GMime: which part holds the order form, its text decoded
// from transfer encoding and character set into Windows-1252, and the headers kept above it.
#include "email/mail_message.h"

#include "email/gmime_handles.h"
#include "email/order_scan.h"
#include "email/html_text.h"
#include "email/tag_scan.h"
#include "platform/cp1252.h"
#include "platform/utf8.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace orvandel {
namespace {

// Nested multiparts and forwarded messages deeper than this are not looked into.
constexpr int kMaxDepth = 32;

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-8 as Windows-1252; plain ASCII, what nearly every order is, stays as it is.
std::string FromUtf8(std::string_view utf8) {
    return IsAscii(utf8) ? std::string(utf8) : platform::Utf8ToCp1252(utf8);
}

bool EndsWithTxt(const char* name) {
    return name && MatchesTxtPattern(name);
}

// A text part's lines: where it lies in the message and how its bytes are to be read.
struct TextPart {
    GMimePart* part;
    std::string charset;  // lower case; empty when none is given
    bool flowed = false;
    bool delSp = false;
    bool html = false;  // its text is read from the HTML
};

// Walks the message's parts in order: plain-text leaves that may carry a form, and the HTML
// ones apart, to be read only after every plain one. `tooDeep` tells that parts lay nested
// deeper than the walk goes.
void CollectParts(GMimeObject* object, int depth, std::vector<TextPart>& texts,
                  std::vector<TextPart>& html, bool& tooDeep) {
    if (!object) return;
    if (depth > kMaxDepth) {
        tooDeep = true;
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        auto* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i)
            CollectParts(g_mime_multipart_get_part(multipart, i), depth + 1, texts, html, tooDeep);
        return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (inner) CollectParts(g_mime_message_get_mime_part(inner), depth + 1, texts, html, tooDeep);
        return;
    }
    if (!GMIME_IS_PART(object)) return;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const bool plain = type && g_mime_content_type_is_type(type, "text", "plain");
    const bool isHtml = type && g_mime_content_type_is_type(type, "text", "html");
    if (isHtml) {
        TextPart text{GMIME_PART(object), {}, false, false, true};
        if (const char* cs = g_mime_content_type_get_parameter(type, "charset")) text.charset = Lower(cs);
        html.push_back(text);
        return;
    }
    // A text attachment: the order form file itself, whatever type the mail client gave it.
    const bool textFile = EndsWithTxt(g_mime_part_get_filename(GMIME_PART(object)));
    if (!plain && !textFile) return;
    TextPart text{GMIME_PART(object), {}, false, false};
    if (type) {
        if (const char* cs = g_mime_content_type_get_parameter(type, "charset")) text.charset = Lower(cs);
        const char* format = g_mime_content_type_get_parameter(type, "format");
        const char* delsp = g_mime_content_type_get_parameter(type, "delsp");
        text.flowed = plain && format && Lower(format) == "flowed";
        text.delSp = delsp && Lower(delsp) == "yes";
    }
    texts.push_back(text);
}

// The part's content with its transfer encoding (base64, quoted-printable, ...) undone.
std::string DecodedContent(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content) return {};
    GPtr<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len) : std::string();
}

// Labels for Latin-1 and plain ASCII stand for Windows-1252, as browsers and mail clients
// read them.
constexpr std::string_view kWindows[] = {"us-ascii", "ascii", "iso-8859-1", "iso_8859-1",
                                         "latin1", "l1", "windows-1252", "cp1252", "x-cp1252"};

bool IsWindowsLabel(std::string_view charset) {
    return std::find(std::begin(kWindows), std::end(kWindows), charset) != std::end(kWindows);
}

// Character sets read here without iconv: each ASCII byte stays itself, so bytes without a
// marker hold no form either (UTF-8 that is not valid fails to read only when decoded).
bool IsReadWithoutIconv(std::string_view charset) {
    return charset.empty() || IsWindowsLabel(charset) || charset == "utf-8" || charset == "utf8";
}

// Bytes in the part's character set as Windows-1252; false (and `reason`) when they cannot be.
bool ToCp1252(const std::string& bytes, const std::string& charset, std::string& out,
              std::string& reason) {
    // Unlabelled text is UTF-8 when it is valid UTF-8.
    if (charset.empty()) {
        out = platform::IsValidUtf8(bytes) ? FromUtf8(bytes) : bytes;
        return true;
    }
    if (IsWindowsLabel(charset)) {
        out = bytes;
        return true;
    }
    if (charset == "utf-8" || charset == "utf8") {
        // A bad form (an overlong NUL, say) would become a character the sender never wrote
        // in the order. Text that holds no form is no order either way.
        if (!platform::IsValidUtf8(bytes) && bytes.find(kOrderMarker) != std::string::npos) {
            reason = "its text is not valid UTF-8";
            return false;
        }
        out = FromUtf8(bytes);
        return true;
    }
    iconv_t cd = g_mime_iconv_open("UTF-8", g_mime_charset_iconv_name(charset.c_str()));
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        reason = "unknown character set \"" + charset + "\"";
        return false;
    }
    GText utf8(g_mime_iconv_strndup(cd, bytes.data(), bytes.size()));
    g_mime_iconv_close(cd);
    if (!utf8) {
        reason = "its text is not in its character set \"" + charset + "\"";
        return false;
    }
    out = FromUtf8(utf8.get());
    return true;
}

// CR LF, LF and a lone CR end a line; a final line end makes no empty line after it.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

size_t MarkerLine(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (IsOrderMarker(lines[i])) return i;
    return lines.size();
}

// A header value on one line of the order file: line breaks, tabs and other control
// characters (folding, or encoded in it) become blanks, and each run of blanks one.
std::string HeaderLine(std::string_view name, const char* utf8Value) {
    if (!utf8Value) return {};
    std::string value;
    for (char c : FromUtf8(utf8Value)) {
        const bool blank = static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
        if (!blank) value.push_back(c);
        else if (!value.empty() && value.back() != ' ') value.push_back(' ');
    }
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value.empty() ? std::string() : std::string(name) + ": " + value;
}

std::string RightTrimmed(const std::string& line) {
    const size_t end = line.find_last_not_of(" \t");
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

// The "<QSKU>" value of the tagged section, pieces of a wrapped line joined.
std::string ProductCode(const std::vector<std::string>& lines, size_t marker) {
    size_t at = marker + 1;
    std::string code;
    ScanTags(
        [&](std::string& line) {
            if (at >= lines.size()) return false;
            line = lines[at++];
            return true;
        },
        [&code](const std::string& name, const std::string& value) {
            if (name != "<QSKU>") return ScanStep::Next;
            code = value;
            return ScanStep::Stop;
        });
    return code;
}

// `zone`: the local time zone, looked up once for all messages.
std::string DateStamp(GMimeMessage* message, GTimeZone* zone) {
    GDateTime* date = g_mime_message_get_date(message);
    if (!date) return {};
    GDateTime* local = g_date_time_to_timezone(date, zone);
    if (!local) return {};
    GText text(g_date_time_format(local, "%Y%m%d"));
    g_date_time_unref(local);
    return text ? std::string(text.get()) : std::string();
}

// The message's date in local time, as a report names the message; empty when it has none.
std::string DateShown(GMimeMessage* message, GTimeZone* zone) {
    GDateTime* date = g_mime_message_get_date(message);
    if (!date) return {};
    GDateTime* local = g_date_time_to_timezone(date, zone);
    if (!local) return {};
    GText text(g_date_time_format(local, "%Y-%m-%d %H:%M"));
    g_date_time_unref(local);
    return text ? std::string(text.get()) : std::string();
}

// Whether the part's text is its bytes as they stand in the message, read byte for byte:
// no transfer encoding to undo, a character set read without iconv, no DelSp lines to join.
bool ReadAsItStands(const TextPart& part) {
    switch (g_mime_part_get_content_encoding(part.part)) {
    case GMIME_CONTENT_ENCODING_DEFAULT:
    case GMIME_CONTENT_ENCODING_7BIT:
    case GMIME_CONTENT_ENCODING_8BIT:
    case GMIME_CONTENT_ENCODING_BINARY:
        return IsReadWithoutIconv(part.charset) && !(part.flowed && part.delSp);
    default:
        return false;
    }
}

// What a parsed message gives. Without `decode` (its bytes hold no marker and no Ctrl+Z),
// a text part read as it stands holds no form either and is not decoded; it cannot fail to
// read, so the reason given stays the same.
MailOrder ReadParsed(GMimeMessage* mail, bool decode, GTimeZone* local) {
    MailOrder result;
    if (!mail) {
        result.unreadable = true;
        result.reason = "not a mail message";
        return result;
    }
    if (const char* subject = g_mime_message_get_subject(mail)) result.subject = subject;
    if (const char* id = g_mime_message_get_message_id(mail)) result.messageId = id;
    GText from;
    if (InternetAddressList* list = g_mime_message_get_from(mail))
        from.reset(internet_address_list_to_string(list, nullptr, FALSE));
    if (from) result.from = from.get();
    result.date = DateShown(mail, local);

    std::vector<TextPart> texts, html;
    bool tooDeep = false;
    CollectParts(g_mime_message_get_mime_part(mail), 0, texts, html, tooDeep);
    const bool htmlOnly = texts.empty() && !html.empty();
    texts.insert(texts.end(), html.begin(), html.end());
    std::vector<std::string> lines;
    size_t marker = 0;
    bool found = false;
    for (const TextPart& part : texts) {
        const bool asItStands = !decode && ReadAsItStands(part);
        if (asItStands && !part.html) continue;
        std::string content = DecodedContent(part.part);
        // HTML as it stands that cannot show the marker holds no form either.
        if (asItStands && !HtmlMayShowMarker(content)) continue;
        std::string cp1252;
        if (!ToCp1252(content, part.charset, cp1252, result.reason)) {
            result.unreadable = true;
            continue;
        }
        if (part.html) cp1252 = HtmlToText(cp1252);
        // Ctrl+Z would end the order file for the desk; no mail text means it so.
        std::erase(cp1252, '\x1A');
        lines = SplitLines(cp1252);
        if (part.flowed) lines = JoinFlowedLines(lines, part.delSp);
        marker = MarkerLine(lines);
        if (marker < lines.size()) {
            found = true;
            break;
        }
    }
    if (!found) {
        if (result.reason.empty())
            result.reason = tooDeep          ? "too deeply nested"
                            : htmlOnly       ? "HTML only, and its text holds no order form"
                            : !texts.empty() ? "no order form in it"
                                             : "no text in it";
        return result;
    }
    result.reason.clear();
    result.unreadable = false;

    std::vector<std::string> head;
    const char* date = g_mime_object_get_header(GMIME_OBJECT(mail), "Date");
    // The Message-ID lets the reply name the message it answers.
    const std::string id = result.messageId.empty() ? std::string() : "<" + result.messageId + ">";
    for (std::string line : {HeaderLine("From", from.get()), HeaderLine("Date", date),
                             HeaderLine("Subject", g_mime_message_get_subject(mail)),
                             HeaderLine("Message-ID", id.empty() ? nullptr : id.c_str())})
        if (!line.empty()) head.push_back(std::move(line));

    for (const std::string& line : head) result.text += line + "\r\n";
    if (!head.empty()) result.text += "\r\n";
    for (const std::string& line : lines) result.text += line + "\r\n";
    for (size_t i = marker; i < lines.size(); ++i) {
        std::string line = RightTrimmed(lines[i]);
        if (!line.empty()) result.orderText += line + "\n";
    }
    result.productCode = ProductCode(lines, marker);
    result.dateStamp = DateStamp(mail, local);
    result.hasOrder = true;
    return result;
}

}  // namespace

std::vector<std::string> JoinFlowedLines(const std::vector<std::string>& lines, bool delSp) {
    std::vector<std::string> out;
    std::string paragraph;
    size_t paragraphDepth = 0;
    bool open = false;  // a flowed line waits for the rest of its paragraph
    const auto finish = [&] {
        out.push_back(paragraphDepth ? std::string(paragraphDepth, '>') + " " + paragraph : paragraph);
        paragraph.clear();
        open = false;
    };
    for (const std::string& raw : lines) {
        size_t depth = 0;
        while (depth < raw.size() && raw[depth] == '>') ++depth;
        std::string line = raw.substr(depth);
        if (!line.empty() && line[0] == ' ') line.erase(0, 1);  // space-stuffing
        if (open && depth != paragraphDepth) finish();  // a change of depth ends it
        paragraphDepth = depth;
        const bool signature = line == "-- ";
        const bool flowed = !signature && !line.empty() && line.back() == ' ';
        if (flowed && delSp) line.pop_back();
        paragraph += line;
        open = true;
        if (!flowed) finish();
    }
    if (open) finish();
    return out;
}

// A message's bytes can give the marker line "<QVOF>" without holding it only through what
// the reader does to a text part: undo a transfer encoding (base64, quoted-printable,
// uuencode), read a character set through iconv (UTF-16, UTF-32, UTF-7, EBCDIC, ...), drop
// Ctrl+Z ("<QV\x1AOF>"), or join DelSp format=flowed lines ("<QV " and "OF>"). The first two
// and the last are told per part after parsing (ReadParsed decodes such parts whatever this
// says), so the bytes need only be free of the marker and of Ctrl+Z. A part left as it is
// (7bit, 8bit, binary, or an encoding unknown to the parser) is a piece of these bytes;
// UTF-8 and the Windows-1252 labels turn each ASCII byte into itself and any other byte or
// bad sequence into a non-ASCII byte or "?"; splitting lines and undoing space-stuffing only
// cut the text; flowed lines without DelSp join with the blank kept between them.
bool MayHoldOrderForm(std::string_view message) {
    return message.find(kOrderMarker) != std::string_view::npos ||
           message.find('\x1A') != std::string_view::npos;
}

// The GMime parser and the local time zone, kept for message after message.
struct MailReader::Parser {
    GPtr<GMimeParser> parser{g_mime_parser_new()};
    GTimeZone* local = g_time_zone_new_local();
    Parser() = default;
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    ~Parser() { g_time_zone_unref(local); }
};

MailReader::MailReader(bool prefilter) : prefilter_(prefilter) {
    InitMime();
    parser_ = std::make_unique<Parser>();
}

MailReader::~MailReader() = default;

MailOrder MailReader::Read(std::string_view message) {
    // A message saved with lone CR line ends (an old Macintosh mail program's) reads as a
    // mail program reads it: each CR ends a line.
    std::string withLineFeeds;
    if (const std::size_t end = message.find_first_of("\r\n");
        end != std::string_view::npos && message[end] == '\r' &&
        (end + 1 == message.size() || message[end + 1] != '\n')) {
        withLineFeeds.reserve(message.size() + message.size() / 32);
        for (std::size_t i = 0; i < message.size(); ++i) {
            withLineFeeds += message[i];
            if (message[i] == '\r' && (i + 1 == message.size() || message[i + 1] != '\n'))
                withLineFeeds += '\n';
        }
        message = withLineFeeds;
    }
    const bool decode = !prefilter_ || MayHoldOrderForm(message);
    // A stream over the caller's bytes, not a copy: the array is handed back unfreed below,
    // and the parser only reads through it. The parts keep to this stream, not copies.
    GByteArray* array = g_byte_array_new_take(
        reinterpret_cast<guint8*>(const_cast<char*>(message.data())), message.size());
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(array));
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
    g_mime_parser_init_with_stream(parser_->parser.get(), stream.get());
    g_mime_parser_set_persist_stream(parser_->parser.get(), TRUE);
    MailOrder result;
    {
        GPtr<GMimeMessage> mail(g_mime_parser_construct_message(parser_->parser.get(), nullptr));
        result = ReadParsed(mail.get(), decode, parser_->local);
    }
    // The parser lets go of the stream before the bytes may go away.
    GPtr<GMimeStream> empty(g_mime_stream_mem_new());
    g_mime_parser_init_with_stream(parser_->parser.get(), empty.get());
    stream.reset();
    g_byte_array_free(array, FALSE);
    return result;
}

MailOrder ReadMailOrder(std::string_view message) {
    MailReader reader(false);
    return reader.Read(message);
}

}  // namespace orvandel
