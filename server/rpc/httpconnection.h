#pragma once
// One client connection. It reads a request head, lets HeadCheck decide on the head alone, and
// reads the body only of a call it will run; the call goes to the worker pool and the answer
// comes back here to be written. Only then is the next request read, so a client that sends
// many requests without reading the answers is held back by its own socket: one request of a
// connection is served at a time.
//
// Every wait has a deadline (HttpLimits): the first byte of a request (the idle timeout on a
// kept-alive connection), the rest of the head, a body or an answer at the minimum rate. A
// client too slow with its head or body is told so (408); one that misses any other deadline
// is simply closed. A request refused before its body was read ends the
// connection: the answer is written, the sending side shut and what still comes is thrown away
// for a moment, so the client reads the answer instead of a reset.
//
// Every answer, whatever its status, leaves one line in the request log (requestlog.h).

#include "rpc/callercheck.h"
#include "rpc/headcheck.h"
#include "rpc/httplimits.h"
#include "rpc/memorybudget.h"
#include "rpc/requestlog.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/string_body.hpp>
#include <QElapsedTimer>
#include <memory>
#include <optional>

namespace Rpc {

class ConnectionRegistry;
class LoginEndpoint;
class WorkerPool;

// What all connections share; it outlives them.
struct ConnectionContext {
    const HttpLimits &limits;
    const HeadCheck &check;
    const Dispatcher &dispatcher;
    const CallerCheck &callers;
    LoginEndpoint &logins;
    WorkerPool &workers;
    MemoryBudget &budget;
    ConnectionRegistry &registry;
    const RequestLog &log;
    bool stopping = false; // the server ends once the calls under way have answered
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(boost::asio::ip::tcp::socket socket, ConnectionContext &context);
    ~HttpConnection();
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    void start();
    // At once, whatever it is doing.
    void close();
    // The server stops: closes now unless a call is under way, which is answered first.
    void stop();

private:
    enum class State { Waiting, Reading, Calling, Writing, Closing };
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::span_body<const char>>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    void awaitRequest();
    void readHead();
    void onHead(boost::beast::error_code error);
    void admitCall(const HeadDecision &decision, bool bodyFollows);
    void readBody(std::uint64_t length);
    void startDeadline(std::chrono::milliseconds time);
    bool missedDeadline(const boost::beast::error_code &error);
    void runCall();
    Reply runAdmitted(Storage::Database &db, const QByteArray &body);
    void runHealth(bool bodyFollows);
    void refuse(int status, const QString &text, bool bodyFollows, const Headers &headers = {});
    // A call's or the health route's reply; outcome says whether a method ran.
    void answer(const Reply &reply, RequestRecord::Outcome outcome, bool closeAfter, const Headers &headers = {});
    void logAnswer(const Reply &reply, RequestRecord::Outcome outcome);
    void onWritten(boost::beast::error_code error);
    void lingerThenClose();
    void discard();
    template <typename Job>
    void toWorker(Job job);

    boost::beast::tcp_stream m_stream;
    ConnectionContext &m_context;
    boost::beast::flat_buffer m_buffer;
    std::optional<Parser> m_parser;
    std::optional<MemoryBudget::Share> m_share;
    QByteArray m_answerBody;
    std::optional<Response> m_response;
    HeadDecision m_decision;       // of the request being served
    QString m_localUser;           // the client's user on its machine, as it names itself
    QString m_client;
    QElapsedTimer m_clock;  // from the request's first byte
    RequestRecord m_record; // the request's log line, filled in as its head is read
    boost::asio::steady_timer m_deadline; // for a head or a body, which are answered 408 when late
    bool m_late = false;
    unsigned m_deadlineRound = 0;
    State m_state = State::Waiting;
    bool m_served = false;  // a request was answered already: waits are idle waits from now on
    bool m_keepAlive = true;
    std::unique_ptr<char[]> m_discard;
};

} // namespace Rpc
