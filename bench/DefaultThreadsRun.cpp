/*
 * Reruns chosen benchmarks of this program in a child process and reads their counters back.
 * runWithDefaultThreads finds this program's file through /proc/self/exe and builds the child's
 * environment from playerEnvironment plus the mark that inDefaultThreadsRun looks for. It spawns
 * the child with a filter and JSON output, reads the child's standard output through a pipe while
 * standard error goes to /dev/null, and waits for it to exit. readJsonReport then walks the
 * report's "benchmarks" list with JsonScanner, a forward-only cursor over flat objects, and files
 * each entry under its counters or its error message.
 */
#include "DefaultThreadsRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

extern char** environ;

namespace benchrun {

namespace {

// The numbers every entry of the report has besides its counters.
bool isReportField(const std::string& key) {
    // Every number in this list is left out of a benchmark's counters.
    static const char* const fields[] = {"family_index", "per_family_instance_index", "repetitions",
                                         "repetition_index", "threads", "iterations", "real_time", "cpu_time"};
    for (const char* field : fields)
        if (key == field) return true;
    return false;
}

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

std::vector<std::string> playerEnvironment() {
    std::vector<std::string> variables;
    bool video = false, audio = false;
    const std::string mark = std::string(kDefaultThreadsMark) + "=";
    for (char** each = environ; *each; ++each) {
        // Dropping LP_NUM_THREADS lets the child's rasteriser use its default thread count. An
        // inherited mark is dropped so that runWithDefaultThreads adds exactly one.
        if (startsWith(*each, "LP_NUM_THREADS=") || startsWith(*each, mark.c_str())) continue;
        video = video || startsWith(*each, "SDL_VIDEODRIVER=");
        audio = audio || startsWith(*each, "SDL_AUDIODRIVER=");
        variables.emplace_back(*each);
    }
    // The headless drivers are added only when the parent's environment did not name a driver of
    // its own.
    if (!video) variables.emplace_back("SDL_VIDEODRIVER=offscreen");
    if (!audio) variables.emplace_back("SDL_AUDIODRIVER=dummy");
    return variables;
}

namespace {

// A reader of the flat objects of the report's "benchmarks" list.
class JsonScanner {
public:
    // Holds a reference, so the text must outlive the scanner. The cursor at_ only moves forward.
    explicit JsonScanner(const std::string& text) : text_(text) {}

    // Moves just past the first match at or after the cursor. When there is no match, the cursor
    // stays where it was.
    bool seek(const char* literal) {
        const std::size_t found = text_.find(literal, at_);
        if (found == std::string::npos) return false;
        at_ = found + std::strlen(literal);
        return true;
    }
    void skipBlanks() {
        while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_])) ++at_;
    }
    // The next character that is not blank, taken when it is `c`.
    bool take(char c) {
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // A backslash keeps the next character as it is: \" becomes " and \n becomes n. Returns false
    // on an unterminated string.
    bool string(std::string& out) {
        if (!take('"')) return false;
        out.clear();
        while (at_ < text_.size() && text_[at_] != '"') {
            if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
            out += text_[at_++];
        }
        return at_ < text_.size() && text_[at_++] == '"';
    }
    // A value that is no string: its text up to the next separator.
    bool bare(std::string& out) {
        skipBlanks();
        // Reads up to a comma, brace, bracket or blank: in `12.5,` it takes "12.5". true, false
        // and null are read this way too. An empty value returns false.
        const std::size_t end = text_.find_first_of(",}] \t\r\n", at_);
        if (end == std::string::npos || end == at_) return false;
        out = text_.substr(at_, end - at_);
        at_ = end;
        return true;
    }
    bool atString() {
        skipBlanks();
        return at_ < text_.size() && text_[at_] == '"';
    }

private:
    const std::string& text_;
    std::size_t at_ = 0;
};

}  // namespace

bool inDefaultThreadsRun() { return std::getenv(kDefaultThreadsMark) != nullptr; }

ChildReport readJsonReport(const std::string& json) {
    ChildReport report;
    JsonScanner scan(json);
    // The report must contain "benchmarks" followed by a colon and an opening bracket.
    if (!scan.seek("\"benchmarks\"") || !scan.take(':') || !scan.take('[')) {
        report.error = "the report has no benchmark list";
        return report;
    }
    // Ends at the first character that does not open an object, normally the closing bracket,
    // which is not checked. An empty list gives a report with no error and no entries.
    while (scan.take('{')) {
        std::string name, error, key, text;
        std::map<std::string, double> numbers;
        bool failed = false;
        do {
            if (!scan.string(key) || !scan.take(':')) {
                report.error = "the report's benchmark list is malformed";
                return report;
            }
            // Decided before the value is read, so string values never become counters.
            const bool isString = scan.atString();
            if (!(isString ? scan.string(text) : scan.bare(text))) {
                report.error = "the report's benchmark list is malformed";
                return report;
            }
            if (key == "name") name = text;
            else if (key == "error_occurred") failed = text == "true";
            else if (key == "error_message") error = text;
            else if (!isString && !isReportField(key)) numbers[key] = std::strtod(text.c_str(), nullptr);
        } while (scan.take(','));
        if (!scan.take('}')) {
            report.error = "the report's benchmark list is malformed";
            return report;
        }
        // A repeated benchmark name overwrites the earlier entry.
        if (failed)
            report.errors[name] = error;
        else
            report.counters[name] = std::move(numbers);
        // The comma between objects is optional.
        scan.take(',');
    }
    return report;
}

ChildReport runWithDefaultThreads(const std::string& filter) {
    ChildReport report;
    std::error_code failure;
    // The child runs the same binary as this process.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", failure).string();
    if (failure) {
        report.error = "this program's file is unknown";
        return report;
    }
    std::vector<std::string> variables = playerEnvironment();
    variables.push_back(std::string(kDefaultThreadsMark) + "=1");
    std::vector<char*> envp;
    // envp points into the strings of `variables`, which must stay unchanged until posix_spawn has
    // run.
    for (std::string& each : variables) envp.push_back(each.data());
    envp.push_back(nullptr);
    std::string filterArgument = "--benchmark_filter=" + filter;
    std::string formatArgument = "--benchmark_format=json";
    char* argv[] = {const_cast<char*>(program.c_str()), filterArgument.data(), formatArgument.data(), nullptr};

    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child except through the dup2, whose copy on
    // standard output does not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0) {
        report.error = "no pipe for the child run";
        return report;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or read would never see end of file once the child
    // exits.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        report.error = "the child run could not start";
        return report;
    }
    std::string json;
    char buffer[65536];
    // Reads until end of file and retries after EINTR. Any other read error stops the reading with
    // whatever JSON has arrived.
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) json.append(buffer, std::size_t(got));
        else if (errno != EINTR) break;
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A signal or a non-zero exit discards whatever output was read.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        report.error = "the child run failed";
        return report;
    }
    return readJsonReport(json);
}

}  // namespace benchrun
