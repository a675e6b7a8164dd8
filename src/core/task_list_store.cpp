/*
 * Keeps the task list on disk so it can be restored after a crash. SnapshotOf copies the rows in
 * tree order with their levels. SerializeTaskList turns a snapshot into tab-separated lines: a
 * header, row lines holding only the fields that differ from an empty record, output lines, and an
 * end line with counts and a hash. ParseTaskList checks all of that before RestoreInto rebuilds
 * the tree. TaskListWriter writes the newest snapshot on its own thread, and an unfinished output
 * is identified by device, inode and birth time, so only that same file is deleted later.
 */
#include "core/task_list_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <variant>

#include "platform/record_text.h"
#include "platform/file_replace.h"
#include "platform/program_folder.h"

namespace tessary {
namespace {

using namespace record_text;

// The first field of the header line. ParseTaskList reports a file without it as not a saved task
// list.
constexpr const char* kMagic = "tessary-task-list";

using FieldRef = std::variant<std::string TTree::*, std::int32_t TTree::*, std::int64_t TTree::*, double TTree::*,
                              bool TTree::*, TaskStatus TTree::*>;

template <typename T, typename Base>
FieldRef Member(T Base::*member) {
    // The cast also accepts a member declared in a base class of TTree, storing it as a TTree
    // member pointer for the variant.
    return static_cast<T TTree::*>(member);
}

struct Field {
    const char* name;
    FieldRef ref;
};

// Stringizes the member name, so each key in the file is the C++ field name. Renaming a field
// changes the file format, and an older file carrying the old key then reads as damaged.
#define TESSARY_FIELD(name) Field{#name, Member(&TTree::name)}
// Every field of a row's record; a field added to the record belongs here.
const std::vector<Field>& Fields() {
    // This order is the order of keys on a row line. Status is the one field stored under a
    // different key, StatusText.
    static const std::vector<Field> fields = {
        TESSARY_FIELD(Width), TESSARY_FIELD(Height), TESSARY_FIELD(VideoBitrate), TESSARY_FIELD(FrameRate),
        TESSARY_FIELD(SampleRate), TESSARY_FIELD(AudioBitrate), TESSARY_FIELD(Channels),
        TESSARY_FIELD(Interpolation), TESSARY_FIELD(ResizeStyle), TESSARY_FIELD(Zoom), TESSARY_FIELD(AudioEncoder),
        TESSARY_FIELD(VideoEncoder), TESSARY_FIELD(Norm), TESSARY_FIELD(Formate),
        TESSARY_FIELD(SourcePath), TESSARY_FIELD(Caption), TESSARY_FIELD(TaskId), TESSARY_FIELD(DurationText),
        TESSARY_FIELD(SizeText), TESSARY_FIELD(ProfileName), TESSARY_FIELD(EstimatedSizeText),
        Field{"StatusText", Member(&TTree::Status)}, TESSARY_FIELD(OutputPath),
        TESSARY_FIELD(Duration), TESSARY_FIELD(ProfileIndex), TESSARY_FIELD(HasAudio), TESSARY_FIELD(HasVideo),
        TESSARY_FIELD(SourceWidth), TESSARY_FIELD(SourceHeight), TESSARY_FIELD(SourcePixelAspectNum),
        TESSARY_FIELD(SourcePixelAspectDen),
        TESSARY_FIELD(OutputKind), TESSARY_FIELD(OutputExt), TESSARY_FIELD(AspectRatio), TESSARY_FIELD(AudioVolume),
        TESSARY_FIELD(HasEffect), TESSARY_FIELD(EffectWholeFrame), TESSARY_FIELD(EffectScaleX),
        TESSARY_FIELD(EffectScaleY), TESSARY_FIELD(EffectLeft), TESSARY_FIELD(EffectTop),
        TESSARY_FIELD(EffectRight), TESSARY_FIELD(EffectBottom), TESSARY_FIELD(EffectViewLeft),
        TESSARY_FIELD(EffectViewTop), TESSARY_FIELD(EffectViewRight), TESSARY_FIELD(EffectViewBottom),
        TESSARY_FIELD(Brightness), TESSARY_FIELD(Mosaic), TESSARY_FIELD(Contrast), TESSARY_FIELD(Saturation),
        TESSARY_FIELD(Blur), TESSARY_FIELD(Sharpen), TESSARY_FIELD(Emboss), TESSARY_FIELD(Noise),
        TESSARY_FIELD(OldFilm), TESSARY_FIELD(Red), TESSARY_FIELD(Green), TESSARY_FIELD(Blue),
        TESSARY_FIELD(IsMergeGroup), TESSARY_FIELD(HasClip), TESSARY_FIELD(ClipStart), TESSARY_FIELD(ClipEnd),
        TESSARY_FIELD(HasCrop), TESSARY_FIELD(CropBoxLeft), TESSARY_FIELD(CropBoxRight), TESSARY_FIELD(CropBoxTop),
        TESSARY_FIELD(CropBoxBottom), TESSARY_FIELD(CropViewLeft), TESSARY_FIELD(CropViewRight),
        TESSARY_FIELD(CropViewTop), TESSARY_FIELD(CropViewBottom), TESSARY_FIELD(CropScaleX),
        TESSARY_FIELD(CropScaleY), TESSARY_FIELD(CropLeft), TESSARY_FIELD(CropRight), TESSARY_FIELD(CropTop),
        TESSARY_FIELD(CropBottom),
    };
    return fields;
}
#undef TESSARY_FIELD

template <typename Number>
std::string NumberText(Number value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars gives the shortest text that reads back to the same double, so a FrameRate of 29.97
    // is written as 29.97.
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// The text of one field of a record, or nothing when it holds the empty
// record's value.
std::optional<std::string> FieldText(const TTree& record, const Field& field) {
    // Every field is compared with a default-constructed TTree built once. A field equal to its
    // default is left off the line, and on reading a missing key keeps that same default, so
    // writing and reading agree.
    static const TTree empty;
    return std::visit(
        [&](auto member) -> std::optional<std::string> {
            if (record.*member == empty.*member) return std::nullopt;
            using Value = std::decay_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                return Escape(record.*member);
            } else if constexpr (std::is_same_v<Value, TaskStatus>) {
                return Escape(StatusText(record.*member));  // stored as the text the list shows
            } else if constexpr (std::is_same_v<Value, bool>) {
                return std::string(record.*member ? "1" : "0");
            } else {
                return NumberText(record.*member);
            }
        },
        field.ref);
}

// Each type accepts one text form, and any other text makes the row damaged. Booleans must be
// exactly 0 or 1; numbers go through ParseNumber into the field's own type.
bool SetField(TTree& record, const Field& field, std::string_view text) {
    return std::visit(
        [&](auto member) -> bool {
            using Value = std::decay_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                auto value = Unescape(text);
                if (!value) return false;
                record.*member = std::move(*value);
                return true;
            } else if constexpr (std::is_same_v<Value, TaskStatus>) {
                const auto value = Unescape(text);
                // Text that does not unescape, or that TaskStatusFromText does not know, fails the
                // row.
                const auto status = value ? TaskStatusFromText(*value) : std::nullopt;
                if (!status) return false;
                record.*member = *status;
                return true;
            } else if constexpr (std::is_same_v<Value, bool>) {
                if (text != "0" && text != "1") return false;
                record.*member = text == "1";
                return true;
            } else {
                return ParseNumber(text, record.*member);
            }
        },
        field.ref);
}

// A linear search of the field table, made for each key of every row line.
const Field* FieldNamed(std::string_view name) {
    for (const Field& field : Fields()) {
        if (name == field.name) return &field;
    }
    return nullptr;
}

TaskListReading Damaged(std::string reason) {
    TaskListReading reading;
    reading.outcome = TaskListReading::Outcome::Damaged;
    reading.reason = std::move(reason);
    return reading;
}

// Makes the state folder (owner-only) when it is missing, then replaces the
// file whole.
bool WriteKept(const std::string& path, const std::string& text, std::string* error) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    // chmod runs only when this call created folders; a folder that already existed keeps its
    // mode. Errors while creating folders are ignored here.
    if (std::filesystem::create_directories(folder, ignored)) ::chmod(folder.c_str(), 0700);  // per user
    return ReplaceFileContent(path, text, error);
}

// The regular file at path now: device, inode and, where the file system
// keeps it, when it was made (0 where not).
std::optional<UnfinishedOutput> IdentityOf(const std::string& path) {
    struct statx info {};
    // With AT_SYMLINK_NOFOLLOW a symbolic link at the path is examined as the link itself, so it
    // fails the S_ISREG test and gives no identity.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0 ||
        !S_ISREG(info.stx_mode)) {
        return std::nullopt;
    }
    UnfinishedOutput identity;
    identity.path = path;
    identity.device = ::makedev(info.stx_dev_major, info.stx_dev_minor);
    identity.inode = info.stx_ino;
    // stx_btime counts only when STATX_BTIME is set in stx_mask; otherwise bornNs stays 0.
    // Example: 12 s plus 500 ns gives 12000000500.
    if ((info.stx_mask & STATX_BTIME) != 0) {
        identity.bornNs = static_cast<std::int64_t>(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec;
    }
    return identity;
}

}  // namespace

int SavedTaskList::TaskCount() const {
    // Counts level-0 rows, which are tasks and merge groups; members, headers and details are not
    // counted.
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const SavedRow& row) { return row.level == 0; }));
}

SavedTaskList SnapshotOf(const TaskList& list) {
    SavedTaskList saved;
    list.ForEach([&](TaskNode& node) {
        // Each record is copied, so the snapshot stays valid after the list changes and can be
        // handed to the writer thread.
        saved.rows.push_back({node.level(), node.checked, node.checkable, node.record});
    });
    return saved;
}

void RestoreInto(TaskList& list, const SavedTaskList& saved) {
    // Each row at level n attaches to parents[n-1]. The vector is then cut to n entries before the
    // new row is pushed, which drops parents deeper than n.
    std::vector<TaskNode*> parents;  // the last row of each level
    std::int32_t highestId = -1;
    for (const SavedRow& row : saved.rows) {
        const auto level = static_cast<std::size_t>(row.level);
        if (level > parents.size()) continue;  // the reader lets no such row through
        TTree record = row.record;
        // A conversion cut off by the crash is no longer running, so Converting and Waiting rows
        // come back as Ready.
        if (record.Status == TaskStatus::Converting || record.Status == TaskStatus::Waiting) {
            record.Status = TaskStatus::Ready;
        }
        highestId = std::max(highestId, record.TaskId);
        TaskNode* node = level == 0 ? list.AddRoot(std::move(record), row.checkable)
                                    : list.AddChild(parents[level - 1], std::move(record), row.checkable);
        node->checked = row.checked;
        parents.resize(level);
        parents.push_back(node);
    }
    // Raises the counter past every restored id so new rows cannot reuse one. Example: ids up to
    // 41 make the next id at least 42; a counter that is already higher is kept.
    if (Process().NextTaskId <= highestId) Process().NextTaskId = highestId + 1;
}

std::string SerializeTaskList(const SavedTaskList& saved) {
    std::string text = std::string(kMagic) + "\t" + std::to_string(kTaskListStoreVersion) + "\n";
    for (const SavedRow& row : saved.rows) {
        std::string flags = std::string(row.checked ? "c" : "") + (row.checkable ? "k" : "");
        // c means checked and k means checkable; "-" is written when neither applies, so the third
        // field is never empty.
        text += "row\t" + std::to_string(row.level) + "\t" + (flags.empty() ? "-" : flags);
        for (const Field& field : Fields()) {
            // Each field that differs from the empty record follows a tab as name=value.
            if (auto value = FieldText(row.record, field)) text += std::string("\t") + field.name + "=" + *value;
        }
        text += "\n";
    }
    for (const UnfinishedOutput& output : saved.unfinishedOutputs) {
        text += "output\t" + Escape(output.path) + "\t" + std::to_string(output.device) + "\t" +
                std::to_string(output.inode) + "\t" + std::to_string(output.bornNs) + "\n";
    }
    // The hash covers every byte before the end line, header included. ParseTaskList recomputes it
    // over the same span.
    text += "end\t" + std::to_string(saved.rows.size()) + "\t" + std::to_string(saved.unfinishedOutputs.size()) +
            "\t" + Hex64(Fnv1a(text)) + "\n";
    return text;
}

TaskListReading ParseTaskList(const std::string& text) {
    const std::size_t headerEnd = text.find('\n');
    // Text without a single newline cannot hold a header line.
    if (headerEnd == std::string::npos) return Damaged("it is not a saved task list");
    const auto header = SplitTabs(std::string_view(text).substr(0, headerEnd));
    int version = 0;
    // A version of 0, a negative version or one that does not parse is not this format. A version
    // above kTaskListStoreVersion is reported as Newer rather than Damaged.
    if (header.size() != 2 || header[0] != kMagic || !ParseNumber(header[1], version) || version < 1) {
        return Damaged("it is not a saved task list");
    }
    if (version > kTaskListStoreVersion) {
        TaskListReading reading;
        reading.outcome = TaskListReading::Outcome::Newer;
        reading.reason = "it was saved by a newer version of Tessary";
        return reading;
    }

    TaskListReading reading;
    reading.outcome = TaskListReading::Outcome::Read;
    SavedTaskList& saved = reading.list;
    std::size_t start = headerEnd + 1;
    std::size_t number = 1;
    bool ended = false;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) return Damaged("its last line is cut short");
        const std::string_view line = std::string_view(text).substr(start, end - start);
        ++number;
        const std::string where = "line " + std::to_string(number) + " cannot be read";
        // Anything after the end line, even an empty line, makes the file damaged.
        if (ended) return Damaged(where);
        const auto parts = SplitTabs(line);
        if (parts[0] == "row") {
            SavedRow row;
            const int previous = saved.rows.empty() ? -1 : saved.rows.back().level;
            // A row may be at most one level deeper than the row before it, and the first row must
            // be level 0 because previous starts at -1. So levels 0,1,2,1,0 pass and 0,2 fails,
            // which guarantees RestoreInto a parent for every row.
            if (parts.size() < 3 || !ParseNumber(parts[1], row.level) || row.level < 0 || row.level > 2 ||
                row.level > previous + 1) {
                return Damaged(where);
            }
            // The flag field is either "-" or made only of the letters c and k, in any order.
            if (parts[2].find_first_not_of("ck") != std::string_view::npos && parts[2] != "-") return Damaged(where);
            row.checked = parts[2].find('c') != std::string_view::npos;
            row.checkable = parts[2].find('k') != std::string_view::npos;
            for (std::size_t i = 3; i < parts.size(); ++i) {
                const std::size_t equals = parts[i].find('=');
                const Field* field = equals == std::string_view::npos ? nullptr : FieldNamed(parts[i].substr(0, equals));
                // An unknown key, a part without "=", or a value its field rejects makes the whole
                // file damaged. A key given twice keeps its last value.
                if (field == nullptr || !SetField(row.record, *field, parts[i].substr(equals + 1))) {
                    return Damaged(where);
                }
            }
            saved.rows.push_back(std::move(row));
        } else if (parts[0] == "output") {
            UnfinishedOutput output;
            // An output line needs exactly five fields, a path that is not empty, and device,
            // inode and birth time that parse as numbers.
            auto path = parts.size() == 5 ? Unescape(parts[1]) : std::nullopt;
            if (!path || path->empty() || !ParseNumber(parts[2], output.device) ||
                !ParseNumber(parts[3], output.inode) || !ParseNumber(parts[4], output.bornNs)) {
                return Damaged(where);
            }
            output.path = std::move(*path);
            saved.unfinishedOutputs.push_back(std::move(output));
        } else if (parts[0] == "end") {
            std::size_t rows = 0, outputs = 0;
            if (parts.size() != 4 || !ParseNumber(parts[1], rows) || !ParseNumber(parts[2], outputs) ||
                rows != saved.rows.size() || outputs != saved.unfinishedOutputs.size() ||
                parts[3] != Hex64(Fnv1a(std::string_view(text).substr(0, start)))) {
                return Damaged("its contents do not check out");
            }
            ended = true;
        } else {
            return Damaged(where);
        }
        start = end + 1;
    }
    if (!ended) return Damaged("its end is missing");
    return reading;
}

TaskListReading ReadTaskListFile(const std::string& path) {
    std::error_code error;
    // A missing file, or one whose existence cannot be checked, gives a default-constructed
    // TaskListReading.
    if (!std::filesystem::exists(path, error)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return Damaged(std::string("it cannot be opened: ") + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    // bad() catches read errors. An empty file goes on to the parser and is reported as damaged
    // there.
    if (in.bad()) return Damaged("it cannot be read");
    return ParseTaskList(text.str());
}

bool WriteTaskListFile(const std::string& path, const SavedTaskList& saved, std::string* error) {
    return WriteKept(path, SerializeTaskList(saved), error);
}

void IdentifyOutputs(SavedTaskList& saved) {
    for (UnfinishedOutput& output : saved.unfinishedOutputs) {
        // Only outputs whose device and inode are both 0 are looked up. One whose file does not
        // exist yet stays 0 and is tried again at the next save.
        if (output.device != 0 || output.inode != 0) continue;
        if (const auto identity = IdentityOf(output.path)) {
            output.device = identity->device;
            output.inode = identity->inode;
            output.bornNs = identity->bornNs;
        }
    }
}

std::vector<std::string> RemoveUnfinishedOutputs(const std::vector<UnfinishedOutput>& outputs) {
    std::vector<std::string> removed;
    for (const UnfinishedOutput& output : outputs) {
        // An output that was never identified is never deleted, because any file might now sit at
        // its path.
        if (output.device == 0 && output.inode == 0) continue;
        const auto identity = IdentityOf(output.path);
        // An inode is used again for a new file: where the file system
        // tells when a file was made, that must match too.
        if (!identity || identity->device != output.device || identity->inode != output.inode ||
            identity->bornNs != output.bornNs) {
            continue;
        }
        // Only the paths that unlink actually removed are returned; a failed unlink is skipped.
        if (::unlink(output.path.c_str()) == 0) removed.push_back(output.path);
    }
    return removed;
}

std::string SetAsideDamaged(const std::string& path) {
    // Tries path.damaged, then path.damaged-2 up to path.damaged-100. Any error other than an
    // existing name, or all 100 names being taken, gives an empty string.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string aside = path + ".damaged" + (attempt == 1 ? std::string() : "-" + std::to_string(attempt));
        // link fails on an existing name: nothing is overwritten.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            ::unlink(path.c_str());
            return aside;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

std::string TaskListStorePath() {
    const std::string state = XdgStateHome();
    // Without a state folder there is no path, so callers get an empty string.
    return state.empty() ? std::string() : state + "/tessary/task-list";
}

// The thread starts at once and waits for the first Save.
TaskListWriter::TaskListWriter(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}

TaskListWriter::~TaskListWriter() {
    {
        std::lock_guard lock(mutex_);
        // A pending snapshot is still written after stopping_ is set, because Run leaves its loop
        // only once pending_ is empty. The join below therefore waits for that last write.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TaskListWriter::Save(SavedTaskList snapshot) {
    {
        std::lock_guard lock(mutex_);
        // Once stopping, further saves are dropped.
        if (stopping_) return;
        // Only the newest snapshot is kept. A Save made before the thread took the previous one
        // replaces it unwritten.
        pending_ = std::move(snapshot);
    }
    wake_.notify_all();
}

void TaskListWriter::Flush() {
    std::unique_lock lock(mutex_);
    // Returns once nothing is queued and no write is running. A Save from another thread during
    // the wait makes it last longer.
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

void TaskListWriter::Discard() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Dropping pending_ as well as stopping means no further write starts. A write already
        // running finishes before the join, and the file is unlinked only after that, so nothing
        // recreates it.
        pending_.reset();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    ::unlink(path_.c_str());
}

int TaskListWriter::WriteCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

void TaskListWriter::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        // Wakes on a new snapshot or on stopping; a pending snapshot is written even while
        // stopping.
        wake_.wait(lock, [this] { return pending_.has_value() || stopping_; });
        if (!pending_) break;
        SavedTaskList snapshot = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        // The lock is released for the file work so Save can queue a newer snapshot meanwhile.
        // writing_ keeps Flush waiting until this write is done.
        lock.unlock();
        // The identities are filled into the writer's own copy, so they reach the file but not the
        // caller's snapshot.
        IdentifyOutputs(snapshot);
        std::string text = SerializeTaskList(snapshot);
        // A run's progress repaints the list often without changing it.
        std::string error;
        const bool unchanged = text == lastWritten_;
        const bool written = unchanged || WriteKept(path_, text, &error);
        // lastWritten_ changes only after a successful write, so after a failure the same text is
        // written again at the next snapshot.
        if (written) lastWritten_ = std::move(text);
        lock.lock();
        writing_ = false;
        // writes_ counts real disk writes; skipping unchanged text does not raise it.
        if (written && !unchanged) ++writes_;
        // Said once: a full disk would say it at every change.
        if (!written && !reportedFailure_) {
            reportedFailure_ = true;
            std::cerr << "tessary: the task list cannot be kept for a restart after a crash: " << error << std::endl;
        }
        // Flush waiters are woken after each write; the notify after the loop covers the stop.
        idle_.notify_all();
    }
    idle_.notify_all();
}

}  // namespace tessary
