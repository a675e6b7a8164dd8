#include "convert/json_progress.h"

#include <charconv>
#include <cmath>

namespace tessary {
namespace {

// The length of the well-formed UTF-8 sequence at the start of text, 0 when
// its first byte starts none.
std::size_t Utf8SequenceLength(std::string_view text) {
    // byte reads text[i] without a bounds check, so text must not be empty; both callers loop only
    // while text is not empty, and the length check below comes before any byte past the first is
    // read.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // low and high bound only the second byte; every later byte must be 0x80–0xBF. For example E0
    // A0 80 (U+0800) passes, while E0 9F BF is an overlong form and fails because 0x9F is below
    // 0xA0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and F5–FF and the continuation
    // bytes 80–BF start no sequence, so all of these fall through to the else branch and return 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of text counts as invalid.
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

std::string Number(double value, int decimals) {
    // NaN and the infinities become 0, since JSON has no literal for them.
    if (!std::isfinite(value)) value = 0;
    // to_chars ignores the locale: a decimal comma would break the line.
    char buffer[64];
    // The value is rounded to the given decimals: Number(42.46, 1) gives "42.5", and
    // Number(12.3456, 3) gives "12.346".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

// Two lowercase digits per byte, high nibble first: byte 0xE9 gives "e9". The result needs no JSON
// escaping.
std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// ,"name":"text" and, for a name that is not UTF-8, ,"name_hex":"...".
std::string PathField(std::string_view name, std::string_view path) {
    // The plain field is always written, with U+FFFD in place of bad bytes. The _hex field is
    // added only when the name is not valid UTF-8.
    std::string field = ",\"" + std::string(name) + "\":" + JsonString(path);
    if (!IsValidUtf8(path)) field += ",\"" + std::string(name) + "_hex\":\"" + Hex(path) + "\"";
    return field;
}

// ,"warnings":[...]
std::string WarningsField(const std::vector<std::string>& warnings) {
    // An empty list still gives "warnings":[]. A comma goes before every element but the first.
    std::string field = ",\"warnings\":[";
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        if (i > 0) field += ',';
        field += JsonString(warnings[i]);
    }
    return field + "]";
}

// Opens the object and leaves it unclosed; each builder appends its fields with leading commas and
// then the closing brace. The event name is not escaped, so it must be a plain literal, as every
// caller here passes.
std::string Start(std::string_view event) { return "{\"event\":\"" + std::string(event) + "\""; }

}  // namespace

// Empty text is valid. For "caf\xe9", the bytes c, a and f are one byte each, then 0xE9 needs
// three bytes with only one left, so the result is false.
bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string JsonString(std::string_view text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string json = "\"";
    json.reserve(text.size() + 2);
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            json += "\\ufffd";
            text.remove_prefix(1);
            continue;
        }
        const auto c = static_cast<unsigned char>(text[0]);
        if (length == 1) {
            switch (c) {
                case '"': json += "\\\""; break;
                case '\\': json += "\\\\"; break;
                case '\b': json += "\\b"; break;
                case '\f': json += "\\f"; break;
                case '\n': json += "\\n"; break;
                case '\r': json += "\\r"; break;
                case '\t': json += "\\t"; break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        json += "\\u00";
                        json += kDigits[c >> 4];
                        json += kDigits[c & 15];
                    } else {
                        json += static_cast<char>(c);
                    }
            }
        } else if (text.substr(0, 3) == "\xE2\x80\xA8" || text.substr(0, 3) == "\xE2\x80\xA9") {
            // The line and paragraph separators end lines for some readers.
            json += text[2] == '\xA8' ? "\\u2028" : "\\u2029";
        } else {
            // Every other well-formed multi-byte sequence is copied as is.
            json.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    json += '"';
    return json;
}

std::string JsonTaskStarted(int task, int tasks, std::string_view input, std::string_view output) {
    return Start("task-started") + ",\"task\":" + std::to_string(task) + ",\"tasks\":" + std::to_string(tasks) +
           PathField("input", input) + PathField("output", output) + "}";
}

std::string JsonProgress(int task, double percent, double positionSeconds) {
    return Start("progress") + ",\"task\":" + std::to_string(task) + ",\"percent\":" + Number(percent, 1) +
           ",\"position\":" + Number(positionSeconds, 3) + "}";
}

std::string JsonTaskFinished(int task, std::string_view output, const std::vector<std::string>& warnings) {
    return Start("task-finished") + ",\"task\":" + std::to_string(task) + PathField("output", output) +
           WarningsField(warnings) + "}";
}

std::string JsonTaskFailed(int task, std::string_view reason, std::string_view output,
                           const std::vector<std::string>& warnings) {
    std::string line = Start("task-failed") + ",\"task\":" + std::to_string(task) + ",\"reason\":" +
                       JsonString(reason);
    // An empty output path becomes JSON null rather than an empty string.
    line += output.empty() ? std::string(",\"output\":null") : PathField("output", output);
    return line + WarningsField(warnings) + "}";
}

std::string JsonRunEnded(int finished, int failed, int exitCode, std::string_view reason) {
    return Start("run-ended") + ",\"finished\":" + std::to_string(finished) + ",\"failed\":" +
           std::to_string(failed) + ",\"exit\":" + std::to_string(exitCode) +
           (reason.empty() ? std::string() : ",\"reason\":" + JsonString(reason)) + "}";
}

std::string JsonTaskSkipped(std::string_view input, std::string_view output) {
    return Start("task-skipped") + PathField("input", input) + PathField("output", output) + "}";
}

// The caller must hold mutex_. Each line is flushed at once so a reader on a pipe sees it without
// waiting for a buffer to fill.
void JsonProgressWriter::Write(const std::string& line) {
    out_ << line << '\n';
    out_.flush();
}

void JsonProgressWriter::TaskStarted(int task, int tasks, std::string_view input, std::string_view output) {
    std::lock_guard lock(mutex_);
    Write(JsonTaskStarted(task, tasks, input, output));
}

void JsonProgressWriter::Progress(int task, double percent, double positionSeconds) {
    std::lock_guard lock(mutex_);
    // A negative task cannot index lastTenths_, so its progress is dropped.
    if (task < 0) return;
    // New slots start at -1 so the first progress of a task is written.
    if (lastTenths_.size() <= static_cast<std::size_t>(task)) lastTenths_.resize(task + 1, -1);
    // Progress is compared in whole tenths: 42.46 and 42.49 both give 424, so the second is
    // dropped, and 42.5 gives 425 and is written. A non-finite percent counts as 0.
    const int tenths = std::isfinite(percent) ? static_cast<int>(std::floor(percent * 10)) : 0;
    int& last = lastTenths_[static_cast<std::size_t>(task)];
    if (tenths == last) return;
    last = tenths;
    Write(JsonProgress(task, percent, positionSeconds));
}

void JsonProgressWriter::TaskFinished(int task, std::string_view output, const std::vector<std::string>& warnings) {
    std::lock_guard lock(mutex_);
    Write(JsonTaskFinished(task, output, warnings));
}

void JsonProgressWriter::TaskFailed(int task, std::string_view reason, std::string_view output,
                                    const std::vector<std::string>& warnings) {
    std::lock_guard lock(mutex_);
    Write(JsonTaskFailed(task, reason, output, warnings));
}

void JsonProgressWriter::RunEnded(int finished, int failed, int exitCode, std::string_view reason) {
    std::lock_guard lock(mutex_);
    Write(JsonRunEnded(finished, failed, exitCode, reason));
}

}  // namespace tessary
