#include "support/ScriptedNet.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Clock.h"

namespace net {

void ScriptedNet::addName(const std::string& host, std::vector<std::uint32_t> addresses) {
    std::lock_guard<std::mutex> lock(mutex_);
    names_[host] = std::move(addresses);
}

void ScriptedNet::setAnswer(std::uint32_t address, Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[address] = answer;
}

void ScriptedNet::failSocketCreation(int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    socketFailures_ = times;
}

void ScriptedNet::deliver(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    deliveries_.push_back({Delivery::kBytes, bytes, 0});
}

// Splits the bytes into separate deliveries of at most chunk bytes each; 10 bytes with a chunk of
// 4 give deliveries of 4, 4 and 2, and empty bytes queue nothing.
void ScriptedNet::deliverChunks(const std::vector<std::uint8_t>& bytes, std::size_t chunk) {
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        std::size_t end = std::min(bytes.size(), at + chunk);
        deliver(std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + end));
    }
}

void ScriptedNet::deliverClose() {
    std::lock_guard<std::mutex> lock(mutex_);
    deliveries_.push_back({Delivery::kClose, {}, 0});
}

void ScriptedNet::deliverFailure(int error) {
    std::lock_guard<std::mutex> lock(mutex_);
    deliveries_.push_back({Delivery::kFail, {}, error});
}

void ScriptedNet::addSendStep(SendStep step) {
    std::lock_guard<std::mutex> lock(mutex_);
    sendSteps_.push_back(step);
}

std::vector<std::uint8_t> ScriptedNet::sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}
std::vector<std::uint32_t> ScriptedNet::attempts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attempts_;
}
int ScriptedNet::connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}
int ScriptedNet::closes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closes_;
}

std::vector<std::uint32_t> ScriptedNet::resolve(const std::string& host) {
    std::uint32_t address = 0;
    // Dotted-address strings bypass the name table entirely, and an unknown host resolves to an
    // empty list.
    if (parseDottedAddress(host, address)) return {address};
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = names_.find(host);
    return found == names_.end() ? std::vector<std::uint32_t>{} : found->second;
}

ConnectResult ScriptedNet::connect(std::uint32_t address, std::uint16_t,
                                   const std::atomic<std::uint32_t>& stop) {
    ConnectResult result;
    // An address with no answer set refuses the connection.
    Answer answer = Answer::kRefuse;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Each scripted socket failure is used up before the attempt is recorded, so these
        // failures never appear in attempts().
        if (socketFailures_ > 0) {
            --socketFailures_;
            result.socketFailed = true;
            result.reason = "EMFILE";
            return result;
        }
        attempts_.push_back(address);
        auto found = answers_.find(address);
        if (found != answers_.end()) answer = found->second;
    }
    if (answer == Answer::kAccept) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++connections_;
        // Accepted connections get increasing socket numbers from nextSocket_.
        result.socket = nextSocket_++;
        return result;
    }
    if (answer == Answer::kRefuse) {
        result.reason = "ECONNREFUSED";
        return result;
    }
    // An address that drops packets: the bounded wait, on the clock.
    for (std::uint32_t waited = 0; waited < kConnectTimeoutMs; waited += kWaitStepMs) {
        if (stop.load() != 0) {
            result.stopped = true;
            result.reason = "Stopped";
            return result;
        }
        Clock::instance().sleep(kWaitStepMs);
    }
    result.reason = "ETIMEDOUT";
    return result;
}

IoResult ScriptedNet::send(Socket, const void* data, std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t taken = size;
    // Each call uses up at most one send step, and with no steps left the whole buffer is taken; a
    // step limited to 3 bytes, given 10, records and reports only 3.
    if (!sendSteps_.empty()) {
        SendStep step = sendSteps_.front();
        sendSteps_.pop_front();
        if (step.kind == SendStep::kWouldBlock) return {IoResult::kWouldBlock, 0, 0};
        if (step.kind == SendStep::kFail) return {IoResult::kError, 0, step.error};
        taken = std::min(size, step.limit);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    sent_.insert(sent_.end(), bytes, bytes + taken);
    return {IoResult::kDone, taken, 0};
}

IoResult ScriptedNet::recv(Socket, void* data, std::size_t size) {
    if (size == 0) return {IoResult::kDone, 0, 0};  // as the real socket: nothing asked, nothing taken
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty queue reads as would-block, never as closed, so a receiver keeps polling until the
    // test queues something.
    if (deliveries_.empty()) return {IoResult::kWouldBlock, 0, 0};  // silence
    Delivery& next = deliveries_.front();
    switch (next.kind) {
        case Delivery::kClose:
            // Deliveries queued after a close are never reached.
            return {IoResult::kClosed, 0, 0};  // stays closed
        case Delivery::kFail:
            deliveries_.pop_front();
            return {IoResult::kError, 0, next.error};
        case Delivery::kBytes:
            break;
    }
    // A delivery larger than the buffer is handed out over several calls (10 bytes read into a
    // 4-byte buffer come as 4, 4 and 2), and one call never takes bytes from two deliveries.
    std::size_t count = std::min(size, next.bytes.size());
    std::memcpy(data, next.bytes.data(), count);
    next.bytes.erase(next.bytes.begin(), next.bytes.begin() + static_cast<std::ptrdiff_t>(count));
    if (next.bytes.empty()) deliveries_.pop_front();
    return {IoResult::kDone, count, 0};
}

// Waiting for writability only moves the clock on by one step and always returns, whatever send
// steps are queued.
void ScriptedNet::waitWritable(Socket) { Clock::instance().sleep(kWaitStepMs); }

// The client half-closes before it closes; no test asks about it.
void ScriptedNet::shutdownSend(Socket) {}

// Only the count is kept; the socket number is not checked.
void ScriptedNet::close(Socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++closes_;
}

}  // namespace net
