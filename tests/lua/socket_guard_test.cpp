// The address guard in front of the socket library: only this machine's loop-back address and the
// private IPv4 networks. No test sends anything anywhere but to the loop-back address: refused
// hosts never reach a system call, and allowed private addresses are checked on the guard itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/bglobals.h"
#include "base/bsettings.h"
#include "lua/blua.h"
#include "lua/bsocket_guard.h"
#include "object/bobject.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_settings.h"

namespace VadiZov::testing {
namespace {

struct HostCase {
    const char* host;
    // In the table, 0 marks the loop-back address, the lower-case "localhost" and the three
    // private networks; 1 marks dotted addresses outside them, and a null host; 2 marks texts not
    // read as an IPv4 address at all, such as "LOCALHOST", "*", "::1", names, the three-part
    // "10.0.0" and the empty text.
    int verdict;
    const char* address;  // what connect, bind and resolution then use
};

TEST(SocketGuardTest, HostTextsAndTheAddressTheyAreReadAs)
{
    const std::vector<HostCase> cases = {
        {"127.0.0.1", 0, "127.0.0.1"},
        {"localhost", 0, "127.0.0.1"},
        {"127.0.0.2", 1, ""},
        {"LOCALHOST", 2, ""},
        {"10.1.2.3", 0, "10.1.2.3"},
        {"172.16.0.1", 0, "172.16.0.1"},
        {"172.31.255.255", 0, "172.31.255.255"},
        {"192.168.1.1", 0, "192.168.1.1"},
        {"172.32.0.1", 1, ""},
        {"172.15.255.255", 1, ""},
        {"192.169.0.1", 1, ""},
        {"8.8.8.8", 1, ""},
        {"0.0.0.0", 1, ""},
        {"*", 2, ""},
        {"::1", 2, ""},
        {"example.com", 2, ""},
        {"10.0.0", 2, ""},
        {"", 2, ""},
        {nullptr, 1, ""},
        {"10.0.0.1:80", 0, "10.0.0.1"},
        // Texts the resolver would read as another host than the guard did.
        {"10.0.0.1.evil.example", 0, "10.0.0.1"},
        {"010.0.0.1", 0, "10.0.0.1"},
        {"266.0.0.1", 0, "10.0.0.1"},
        {" -246.1.2.3", 0, "10.1.2.3"},
    };
    for (const HostCase& c : cases) {
        // Streaming a null char pointer into the failure message is undefined, so the null host is
        // shown as a fixed text instead.
        const char* shown = c.host ? c.host : "(null)";
        EXPECT_EQ(inet_isrestricted(c.host), c.verdict) << shown;
        // guardHost is called once, and its result is checked for both the verdict and the
        // address, so both must come from the same reading.
        const GuardedHost guarded = guardHost(c.host);
        EXPECT_EQ(guarded.verdict, c.verdict) << shown;
        EXPECT_STREQ(guarded.address, c.address) << shown;
    }
}

TEST(SocketGuardTest, AddressRangesEndWhereThePrivateNetworksEnd)
{
    // The four parts of a dotted address, in the order written, and the expected verdict.
    struct AddressCase {
        unsigned char a, b, c, d;
        int verdict;
    };
    const std::vector<AddressCase> cases = {
        {127, 0, 0, 1, 0},     {127, 0, 0, 0, 1},   {127, 1, 0, 1, 1},   {10, 0, 0, 0, 0},
        {10, 255, 255, 255, 0}, {9, 255, 255, 255, 1}, {11, 0, 0, 0, 1},  {172, 16, 0, 0, 0},
        {172, 31, 255, 255, 0}, {172, 15, 0, 0, 1},  {172, 32, 0, 0, 1},  {192, 168, 0, 0, 0},
        {192, 168, 255, 255, 0}, {192, 167, 0, 0, 1}, {192, 169, 0, 0, 1}, {255, 255, 255, 255, 1},
    };
    for (const AddressCase& c : cases)
        EXPECT_EQ(inet_isrestrictedaddr(c.a, c.b, c.c, c.d), c.verdict)
            << int(c.a) << "." << int(c.b) << "." << int(c.c) << "." << int(c.d);
}

// Each test gets a new Lua state with sockets switched on. It is made after LogCapture starts and
// released before LogCapture ends, so the state's whole life falls inside the capture.
class GuardedSocketTest : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        // Sockets are switched on before the state is created and initialized. The assertion below
        // then requires 'socket.core' to be loaded as a table, so no test here runs without the
        // module.
        Settings::socketEnabled = true;
        lua = std::make_unique<Lua>("S0");
        lua->initialize(nullptr, nullptr);
        ASSERT_EQ(eval("return type(package.loaded['socket.core'])"), "table");
    }
    void TearDown() override
    {
        // The state goes first, in the reverse of SetUp's order, so anything it logs while closing
        // still happens inside LogCapture.
        lua.reset();
        LogCapture::TearDown();
    }
    // The chunk's results joined by blanks, or "error: " and the message.
    std::string eval(const std::string& code) { return evalIn(*lua, code); }
    // The chunk is prefixed with a local 'socket' bound to require('socket'), so every snippet
    // names the module the same way. Load and run errors both come back as "error: " and the
    // message. Otherwise each result is passed through the global tostring and the texts are
    // joined by single blanks. For example, a chunk returning nil and "restricted" gives "nil
    // restricted".
    static std::string evalIn(Lua& state, const std::string& code)
    {
        lua_State* L = state.state();
        const LuaStackRestore restore(L);
        // The top is recorded before loading, so results are counted from base + 1 whatever the
        // stack already held.
        const int base = lua_gettop(L);
        if (luaL_loadstring(L, ("local socket = require('socket') " + code).c_str()) != 0 ||
            lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
            return std::string("error: ") + lua_tostring(L, -1);
        std::string out;
        for (int i = base + 1; i <= lua_gettop(L); ++i) {
            // The global tostring is used rather than lua_tostring alone, because lua_tostring
            // gives NULL for nil, booleans and tables. Through tostring they print as "nil",
            // "true" or a masked metatable's name.
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            if (i > base + 1)
                out += ' ';
            out += lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        return out;
    }

    // Sets the option on a new socket the state keeps open and expects setoption's answer; the
    // socket's descriptor, or -1 when the chunk failed.
    int setOnNewSocket(const std::string& constructor, const std::string& option, const std::string& value,
                       const std::string& answer)
    {
        // The socket goes into the global 'held', so the state keeps a reference to it while the
        // test reads the kernel's side through its descriptor. Each call replaces the previous
        // one. A successful run looks like "7 nil broadcast restricted", with the descriptor
        // first.
        const std::string code =
            "held = assert(socket." + constructor + "()) return held:getfd(), held:setoption('" + option + "', " + value + ")";
        const std::string result = eval(code);
        // Everything before the first blank is the descriptor; the rest is setoption's answer. On
        // an error, or a result with no blank, the whole text is compared with the expected answer
        // and -1 is returned.
        const size_t blank = result.find(' ');
        const bool failed = result.rfind("error: ", 0) == 0 || blank == std::string::npos;
        EXPECT_EQ(failed ? result : result.substr(blank + 1), answer) << code;
        // strtol stops at the blank, so "7 nil broadcast restricted" yields 7.
        return failed ? -1 : int(std::strtol(result.c_str(), nullptr, 10));
    }

    std::unique_ptr<Lua> lua;

private:
    ScopedSettings settings_;
};

TEST_F(GuardedSocketTest, RefusedHostsNeverReachTheSocketLibrary)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"return socket.dns.toip('8.8.8.8')", "nil restricted"},
        {"return socket.dns.toip('example.com')", "nil restricted"},
        {"return socket.dns.toip('LOCALHOST')", "nil restricted"},
        {"return socket.dns.toip('::1')", "nil restricted"},
        {"return socket.dns.tohostname('8.8.8.8')", "nil restricted"},
        {"return socket.dns.getaddrinfo('example.com')", "nil restricted"},
        {"return socket.dns.getnameinfo('8.8.8.8', 80)", "nil restricted"},
        {"return socket.tcp():bind('*', 0)", "nil bind restricted"},
        {"return socket.tcp():bind('8.8.8.8', 0)", "nil bind restricted"},
        {"return socket.tcp():setsockname('*', 0)", "nil bind restricted"},
        {"return socket.tcp():connect('8.8.8.8', 53)", "nil connect restricted"},
        {"return socket.tcp():connect('example.com', 80)", "nil connect restricted"},
        {"return socket.tcp():connect('127.0.0.2', 80)", "nil connect restricted"},
        {"return socket.tcp():setpeername('192.169.0.1', 80)", "nil connect restricted"},
        {"return socket.tcp6():connect('::1', 80)", "nil connect restricted"},
        {"return socket.udp():setsockname('*', 0)", "nil bind restricted"},
        {"return socket.udp():setpeername('8.8.8.8', 53)", "nil connect restricted"},
        {"return socket.udp():sendto('x', '8.8.8.8', 53)", "nil restricted"},
        {"return socket.connect('8.8.8.8', 53)", "nil connect restricted"},
        {"return socket.connect('127.0.0.1', 9, '8.8.8.8', 0)", "nil bind restricted"},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(eval(code), expected) << code;
}

TEST_F(GuardedSocketTest, AllowedHostsResolveToTheAddressTheGuardRead)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"local ip, r = socket.dns.toip('10.0.0.1.evil.example') return ip, r.name, r.ip[1]", "10.0.0.1 10.0.0.1 10.0.0.1"},
        {"local ip, r = socket.dns.toip('localhost') return ip, r.name, #r.alias", "127.0.0.1 localhost 0"},
        {"local ip, r = socket.dns.toip('10.0.0.1:80') return ip, type(r)", "10.0.0.1 table"},
        {"return (socket.dns.tohostname('266.168.1.1'))", "10.168.1.1"},
        {"local list = socket.dns.getaddrinfo('010.0.0.1') return #list, list[1].family, list[1].addr", "1 inet 10.0.0.1"},
        {"return socket.dns.getnameinfo('localhost')[1]", "localhost"},
        {"return socket.dns.getnameinfo('192.168.0.7', 80)[1]", "192.168.0.7"},
        {"return socket.udp():setpeername('*')", "1"},
        {"return select(2, pcall(socket.tcp().connect, socket.tcp(), nil, 80)):match('bad argument') ~= nil", "true"},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(eval(code), expected) << code;
}

// The module the script sees is the same table as package.loaded['socket.core'], and
// require('socket.core') gives it back. A method taken from one socket and called on another is
// still guarded. getmetatable answers with a class name string, so the real metatable stays
// hidden. setfd is absent on both socket kinds, and debug.getregistry is nil.
TEST_F(GuardedSocketTest, ScriptsHoldOnlyTheGuardedModule)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"return socket == package.loaded['socket.core']", "true"},
        {"return require('socket.core') == socket", "true"},
        // A socket's methods are the guarded ones, and its class is out of reach.
        {"return socket.tcp().connect(socket.tcp(), '8.8.8.8', 53)", "nil connect restricted"},
        {"return socket.udp().sendto(socket.udp(), 'x', '8.8.8.8', 53)", "nil restricted"},
        {"return getmetatable(socket.tcp()), getmetatable(socket.udp())", "tcp{master} udp{unconnected}"},
        {"return socket.tcp().setfd, socket.udp().setfd", "nil nil"},
        {"return debug.getregistry", "nil"},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(eval(code), expected) << code;
}

// The server binds port 0, and getsockname then reports the port the kernel chose. The five-second
// timeouts make a broken exchange fail rather than hang. The client connects through 'localhost',
// so the name also passes at connect. The peer sends back the line in upper case, which gives
// "PING".
TEST_F(GuardedSocketTest, LoopbackEchoBetweenTwoSocketsOfOneScript)
{
    EXPECT_EQ(eval(R"(
        local server = assert(socket.tcp())
        assert(server:bind('127.0.0.1', 0))
        assert(server:listen(1))
        local _, port = server:getsockname()
        server:settimeout(5)
        local client = assert(socket.tcp())
        client:settimeout(5)
        assert(client:connect('localhost', port))
        local peer = assert(server:accept())
        peer:settimeout(5)
        assert(client:send('ping\n'))
        local line = assert(peer:receive('*l'))
        assert(peer:send(line:upper() .. '\n'))
        local echoed = assert(client:receive('*l'))
        client:close() peer:close() server:close()
        return echoed
    )"),
              "PING");
}

// The object's own state, not the fixture's, must refuse the lookup. The expected "nil 0 nil"
// requires io.popen to answer nil, os.execute to answer 0 and package.loadlib to be absent.
TEST_F(GuardedSocketTest, ObjectStatesAreGuardedAndSandboxedToo)
{
    BeamObjectImpl object;
    EXPECT_EQ(evalIn(object.lua(), "return socket.dns.toip('8.8.8.8')"), "nil restricted");
    EXPECT_EQ(evalIn(object.lua(), "return io.popen('ls'), os.execute('ls'), package.loadlib"), "nil 0 nil");
}

// Options: what the script's setoption answers, and what the kernel then holds for its socket.
constexpr int kAsOnAFreshSocket = INT_MIN;

// One value read back from the kernel: the level and name passed to getsockopt, and the int
// expected.
struct KernelOption {
    int level;
    int name;
    int value;  // kAsOnAFreshSocket: the option was left alone
};

// One setoption call and what the kernel must hold afterwards. kernel is empty where no int-sized
// option can be read back, as for linger or an unknown name.
struct OptionCase {
    const char* socket;  // the module's constructor
    const char* option;
    const char* value;   // a Lua expression
    const char* answer;
    std::vector<KernelOption> kernel;
};

// Only the first int of the option is read. The result is -1 when getsockopt fails, so a failure
// never matches the 0 or 1 most rows expect.
int readOption(int descriptor, const KernelOption& option)
{
    int value = 0;
    socklen_t size = sizeof value;
    return getsockopt(descriptor, option.level, option.name, &value, &size) == 0 ? value : -1;
}

// A socket of the same family and type as the constructor's, never handed to a script.
int freshSocket(const std::string& constructor)
{
    // The constructor's last letter picks the family, and its "tcp" prefix picks a stream socket.
    // "udp6" gives AF_INET6 with SOCK_DGRAM, and "tcp" gives AF_INET with SOCK_STREAM.
    const int family = constructor.back() == '6' ? AF_INET6 : AF_INET;
    return socket(family, constructor.rfind("tcp", 0) == 0 ? SOCK_STREAM : SOCK_DGRAM, 0);
}

// A refused option is compared with a fresh socket of the same kind, so it counts as untouched
// whatever this system's default is. The rows show which values pass and which are refused.
// broadcast and reuseport are refused when true and pass when false. reuseaddr is refused on UDP
// but passes on TCP. A nonzero multicast TTL is refused while 0 passes. A multicast interface
// passes only as 'localhost'.
TEST_F(GuardedSocketTest, OnlyOptionsThatStayWithinTheAllowedAddressesReachTheKernel)
{
    // The loop-back address in network byte order, as an int, because IP_MULTICAST_IF reads back
    // as the raw 32 bits of an in_addr.
    const int loopback = int(htonl(INADDR_LOOPBACK));
    const std::vector<OptionCase> cases = {
        // Refused: the kernel never sees them.
        {"udp4", "broadcast", "true", "nil broadcast restricted", {{SOL_SOCKET, SO_BROADCAST, kAsOnAFreshSocket}}},
        {"udp4", "broadcast", "1", "nil broadcast restricted", {{SOL_SOCKET, SO_BROADCAST, kAsOnAFreshSocket}}},
        {"udp4", "reuseport", "true", "nil reuseport restricted", {{SOL_SOCKET, SO_REUSEPORT, kAsOnAFreshSocket}}},
        {"tcp4", "reuseport", "true", "nil reuseport restricted", {{SOL_SOCKET, SO_REUSEPORT, kAsOnAFreshSocket}}},
        {"udp4", "reuseaddr", "true", "nil reuseaddr restricted", {{SOL_SOCKET, SO_REUSEADDR, kAsOnAFreshSocket}}},
        {"udp4", "ip-multicast-ttl", "255", "nil ip-multicast-ttl restricted",
         {{IPPROTO_IP, IP_MULTICAST_TTL, kAsOnAFreshSocket}}},
        {"udp4", "ip-multicast-ttl", "2", "nil ip-multicast-ttl restricted",
         {{IPPROTO_IP, IP_MULTICAST_TTL, kAsOnAFreshSocket}}},
        {"udp4", "ip-multicast-ttl", "0.5", "nil ip-multicast-ttl restricted",
         {{IPPROTO_IP, IP_MULTICAST_TTL, kAsOnAFreshSocket}}},
        {"udp4", "ip-multicast-ttl", "'255'", "nil ip-multicast-ttl restricted",
         {{IPPROTO_IP, IP_MULTICAST_TTL, kAsOnAFreshSocket}}},
        // The library sets the unicast hops under this name: both are left alone.
        {"udp6", "ipv6-multicast-hops", "255", "nil ipv6-multicast-hops restricted",
         {{IPPROTO_IPV6, IPV6_MULTICAST_HOPS, kAsOnAFreshSocket}, {IPPROTO_IPV6, IPV6_UNICAST_HOPS, kAsOnAFreshSocket}}},
        {"udp4", "ip-multicast-if", "'8.8.8.8'", "nil ip-multicast-if restricted",
         {{IPPROTO_IP, IP_MULTICAST_IF, kAsOnAFreshSocket}}},
        {"udp4", "ip-multicast-if", "'0xc0a80001'", "nil ip-multicast-if restricted",
         {{IPPROTO_IP, IP_MULTICAST_IF, kAsOnAFreshSocket}}},
        {"tcp4", "linger", "{on = true, timeout = 5}", "nil linger restricted", {}},
        {"tcp4", "linger", "5", "nil linger restricted", {}},
        // Options of the other kind, and names the library does not know.
        {"udp4", "keepalive", "true", "nil keepalive restricted", {{SOL_SOCKET, SO_KEEPALIVE, kAsOnAFreshSocket}}},
        {"tcp4", "broadcast", "true", "nil broadcast restricted", {{SOL_SOCKET, SO_BROADCAST, kAsOnAFreshSocket}}},
        {"udp4", "no-such-option", "true", "nil no-such-option restricted", {}},
        // Passed: they cannot take the socket past the allowed addresses.
        {"tcp4", "keepalive", "true", "1", {{SOL_SOCKET, SO_KEEPALIVE, 1}}},
        {"tcp4", "tcp-nodelay", "true", "1", {{IPPROTO_TCP, TCP_NODELAY, 1}}},
        {"tcp4", "tcp-keepidle", "30", "1", {{IPPROTO_TCP, TCP_KEEPIDLE, 30}}},
        {"tcp4", "reuseaddr", "true", "1", {{SOL_SOCKET, SO_REUSEADDR, 1}}},
        {"tcp4", "reuseport", "false", "1", {{SOL_SOCKET, SO_REUSEPORT, 0}}},
        {"tcp6", "ipv6-v6only", "false", "1", {{IPPROTO_IPV6, IPV6_V6ONLY, 0}}},
        {"udp4", "broadcast", "false", "1", {{SOL_SOCKET, SO_BROADCAST, 0}}},
        {"udp4", "dontroute", "true", "1", {{SOL_SOCKET, SO_DONTROUTE, 1}}},
        {"udp4", "ip-multicast-ttl", "0", "1", {{IPPROTO_IP, IP_MULTICAST_TTL, 0}}},
        {"udp4", "ip-multicast-loop", "false", "1", {{IPPROTO_IP, IP_MULTICAST_LOOP, 0}}},
        {"udp4", "ip-multicast-if", "'localhost'", "1", {{IPPROTO_IP, IP_MULTICAST_IF, loopback}}},
        {"udp4", "recv-buffer-size", "65536", "1", {{SOL_SOCKET, SO_RCVBUF, 2 * 65536}}},  // the kernel doubles it
        {"udp6", "ipv6-v6only", "false", "1", {{IPPROTO_IPV6, IPV6_V6ONLY, 0}}},
        {"udp6", "ipv6-unicast-hops", "5", "1", {{IPPROTO_IPV6, IPV6_UNICAST_HOPS, 5}}},
    };
    for (const OptionCase& c : cases) {
        const int descriptor = setOnNewSocket(c.socket, c.option, c.value, c.answer);
        // A failed chunk returns -1, and ASSERT then stops the test before that number can reach
        // getsockopt.
        ASSERT_GE(descriptor, 0);
        const int fresh = freshSocket(c.socket);
        ASSERT_GE(fresh, 0);
        for (const KernelOption& option : c.kernel) {
            // A sentinel value means "same as a socket never handed to a script", read now on the
            // fresh socket.
            const int expected = option.value == kAsOnAFreshSocket ? readOption(fresh, option) : option.value;
            EXPECT_EQ(readOption(descriptor, option), expected) << option.level << "/" << option.name;
        }
        // Only the fresh socket is closed here; the script's socket stays held by the state.
        close(fresh);
    }
}

// A lingering close would block in the finalizer: a table's fields are read once, and the
// library gets exactly what the rule passed.
TEST_F(GuardedSocketTest, LingerIsReadOnceAndOnlyAnImmediateCloseIsSet)
{
    // Each field read bumps 'reads' before answering. 'on' always answers true. Any other key
    // answers 0 while reads ≤ 2 and 1000 afterwards. Read once, the timeout is 0, which passes.
    // Read again by the library, it would be 1000.
    const std::string result = eval(R"(
        held = assert(socket.tcp4())
        local reads = 0
        local shifty = setmetatable({}, {__index = function(_, key)
            reads = reads + 1
            if key == 'on' then return true end
            return reads <= 2 and 0 or 1000
        end})
        return held:getfd(), held:setoption('linger', shifty), reads)");
    int descriptor = -1;
    int reads = 0;
    // The format matches only when setoption answered 1, so a count of 2 also proves the call
    // passed.
    ASSERT_EQ(std::sscanf(result.c_str(), "%d 1 %d", &descriptor, &reads), 2) << result;
    // Two reads: one for 'on' and one for the timeout, made by the guard alone.
    EXPECT_EQ(reads, 2);
    linger value{};
    socklen_t size = sizeof value;
    ASSERT_EQ(getsockopt(descriptor, SOL_SOCKET, SO_LINGER, &value, &size), 0);
    EXPECT_EQ(value.l_onoff, 1);
    // l_linger 0, not 1000, shows the kernel got the values the guard read.
    EXPECT_EQ(value.l_linger, 0);
}

// Memberships name the loop-back interface, so that nothing would be announced on a real network
// if the guard ever let one through; the test's own joins show the check sees a membership.
bool joinedOnLoopback4(int descriptor, const char* group)
{
    // The source-filter query is made for the group on the loop-back interface's address. It
    // succeeds only while the socket holds that membership, so success means joined.
    in_addr address{};
    inet_pton(AF_INET, group, &address);
    uint32_t mode = 0, count = 1;
    in_addr sources[1];
    return getipv4sourcefilter(descriptor, in_addr{htonl(INADDR_LOOPBACK)}, address, &mode, &count, sources) == 0;
}

// The IPv6 form of the same query, naming the interface by the index of "lo".
bool joinedOnLoopback6(int descriptor, const char* group)
{
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    inet_pton(AF_INET6, group, &address.sin6_addr);
    uint32_t mode = 0, count = 1;
    sockaddr_storage sources[1];
    return getsourcefilter(descriptor, if_nametoindex("lo"), reinterpret_cast<sockaddr*>(&address), sizeof address,
                           &mode, &count, sources) == 0;
}

// The refused rows cover a group with a leading blank, a group in hex, a missing group, a plain
// string instead of a table, a drop, and two IPv6 groups on "lo". Each must answer "restricted"
// and leave the kernel without that membership.
TEST_F(GuardedSocketTest, MulticastMembershipsAreRefusedLikeSends)
{
    struct MembershipCase {
        const char* socket;
        const char* option;
        const char* value;
        const char* answer;
        const char* group;  // the group the kernel must not have joined
    };
    // ipv6 and ipv6Other are kept as named strings because the cases hold their c_str pointers,
    // which must stay valid through the loop below.
    const std::string lo = std::to_string(if_nametoindex("lo"));
    const std::string ipv6 = "{multiaddr = 'ff02::1', interface = " + lo + "}";
    const std::string ipv6Other = "{multiaddr = 'ff02::1:3', interface = " + lo + "}";
    const std::vector<MembershipCase> cases = {
        {"udp4", "ip-add-membership", "{multiaddr = '239.1.2.3', interface = '127.0.0.1'}",
         "nil ip-add-membership restricted", "239.1.2.3"},
        {"udp4", "ip-add-membership", "{multiaddr = ' 239.1.2.3', interface = '127.0.0.1'}",
         "nil ip-add-membership restricted", "239.1.2.3"},
        {"udp4", "ip-add-membership", "{multiaddr = '0xef010203', interface = '127.0.0.1'}",
         "nil ip-add-membership restricted", "239.1.2.3"},
        {"udp4", "ip-add-membership", "{interface = '127.0.0.1'}", "nil ip-add-membership restricted", "239.1.2.3"},
        {"udp4", "ip-add-membership", "'239.1.2.3'", "nil ip-add-membership restricted", "239.1.2.3"},
        // The group is read once: the library gets the allowed address the guard saw, which no
        // kernel takes as a group.
        {"udp4", "ip-add-membership",
         "setmetatable({}, {__index = function(_, key) "
         "  if key == 'interface' then return '127.0.0.1' end "
         "  seen = (seen or 0) + 1 return seen == 1 and '10.0.0.1' or '239.1.2.3' end})",
         "nil setsockopt failed", "239.1.2.3"},
        {"udp4", "ip-drop-membership", "{multiaddr = '239.1.2.3', interface = '127.0.0.1'}",
         "nil ip-drop-membership restricted", "239.1.2.3"},
        {"udp6", "ipv6-add-membership", ipv6.c_str(), "nil ipv6-add-membership restricted", "ff02::1"},
        {"udp6", "ipv6-add-membership", ipv6Other.c_str(), "nil ipv6-add-membership restricted", "ff02::1:3"},
        {"udp6", "ipv6-drop-membership", ipv6.c_str(), "nil ipv6-drop-membership restricted", "ff02::1"},
    };
    for (const MembershipCase& c : cases) {
        const int descriptor = setOnNewSocket(c.socket, c.option, c.value, c.answer);
        ASSERT_GE(descriptor, 0);
        // The constructor's name picks which family's membership query to run.
        const bool six = std::string(c.socket) == "udp6";
        EXPECT_FALSE(six ? joinedOnLoopback6(descriptor, c.group) : joinedOnLoopback4(descriptor, c.group));
    }

    // The check sees a membership the kernel made.
    const int own4 = socket(AF_INET, SOCK_DGRAM, 0);
    ip_mreq join4{};
    inet_pton(AF_INET, "239.1.2.3", &join4.imr_multiaddr);
    join4.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    // This join is made directly with the kernel on the loop-back interface, bypassing the guard,
    // so a true answer below shows the query can detect a membership.
    ASSERT_EQ(setsockopt(own4, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join4, sizeof join4), 0);
    EXPECT_TRUE(joinedOnLoopback4(own4, "239.1.2.3"));
    close(own4);
    const int own6 = socket(AF_INET6, SOCK_DGRAM, 0);
    ipv6_mreq join6{};
    inet_pton(AF_INET6, "ff02::1:3", &join6.ipv6mr_multiaddr);
    join6.ipv6mr_interface = if_nametoindex("lo");
    ASSERT_EQ(setsockopt(own6, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &join6, sizeof join6), 0);
    EXPECT_TRUE(joinedOnLoopback6(own6, "ff02::1:3"));
    close(own6);
}

// Every socket the module makes, in every state it can reach, has the guarded setoption and no
// setfd.
TEST_F(GuardedSocketTest, EverySocketClassIsGuarded)
{
    // The sockets cover every state: fresh ones from all six constructors, a listening server, a
    // client made by socket.connect, the accepted peer, and a UDP socket after setpeername. Each
    // reports its class name, its setfd and the message from setoption('reuseport', true). The
    // accepted peer reports tcp{client}, like the connecting side.
    EXPECT_EQ(eval(R"(
        local server = assert(socket.tcp()) assert(server:bind('127.0.0.1', 0)) assert(server:listen(1))
        server:settimeout(5)
        local ip, port = server:getsockname()
        local client = assert(socket.connect(ip, port))
        local peer = assert(server:accept())
        local connected = assert(socket.udp()) assert(connected:setpeername('127.0.0.1', 9))
        local all = {socket.tcp(), socket.tcp4(), socket.tcp6(), socket.udp(), socket.udp4(), socket.udp6(),
                     server, client, peer, connected}
        local seen = {}
        for _, s in ipairs(all) do
            seen[#seen + 1] = getmetatable(s) .. ':' .. tostring(s.setfd) .. ':' .. select(2, s:setoption('reuseport', true))
        end
        return table.concat(seen, ' ')
    )"),
              "tcp{master}:nil:reuseport restricted tcp{master}:nil:reuseport restricted "
              "tcp{master}:nil:reuseport restricted udp{unconnected}:nil:reuseport restricted "
              "udp{unconnected}:nil:reuseport restricted udp{unconnected}:nil:reuseport restricted "
              "tcp{server}:nil:reuseport restricted tcp{client}:nil:reuseport restricted "
              "tcp{client}:nil:reuseport restricted udp{connected}:nil:reuseport restricted");
}

// select: every value's getfd must name one of the state's own open sockets, by a whole number
// below the set's size. Values with no descriptor (nil, a negative number, NaN, not a number) are
// skipped, as the library skips them; anything else gives two empty tables and "select
// restricted", and nothing is waited on.
TEST_F(GuardedSocketTest, SelectWaitsOnlyOnTheStatesOwnSockets)
{
    // A pipe gives an open descriptor that is not a socket, and the other state's socket is open
    // but not this state's. Both must be refused. Both states keep their sockets in globals so
    // they stay open during the loop.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    Lua other("S1");
    other.initialize(nullptr, nullptr);
    const std::string othersSocket =
        evalIn(other, "held = assert(socket.udp4()) assert(held:setsockname('127.0.0.1', 0)) return held:getfd()");
    ASSERT_EQ(eval("mine = assert(socket.udp4()) assert(mine:setsockname('127.0.0.1', 0)) return 1"), "1");

    // The rows give descriptors a wrapper's getfd may return. -0.0 counts as 0 and is refused, not
    // skipped as a negative. The numeric string from tostring(mine:getfd()) is accepted, while '0'
    // is refused and 'x' is skipped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2 ^ 31", "restricted"}, {"2 ^ 31 - 1", "restricted"}, {"1024", "restricted"},
        {"1e300", "restricted"}, {"math.huge", "restricted"}, {"0", "restricted"},
        {"1", "restricted"}, {"2", "restricted"}, {"-0.0", "restricted"},
        {"0.5", "restricted"}, {"mine:getfd() + 0.5", "restricted"}, {"'0'", "restricted"},
        {std::to_string(pipeEnds[0]), "restricted"}, {othersSocket, "restricted"},
        {"-1", "skipped"}, {"-2 ^ 31", "skipped"}, {"-math.huge", "skipped"},
        {"0 / 0", "skipped"}, {"nil", "skipped"}, {"'x'", "skipped"},
        {"mine:getfd()", "mine"}, {"tostring(mine:getfd())", "mine"},
    };
    const std::map<std::string, std::string> answers = {
        {"restricted", "0 true select restricted"}, {"skipped", "0 true timeout"}, {"mine", "1 true nil"}};
    for (const auto& [descriptor, kind] : cases) {
        // Every value is tried once as the read set and once as the write set, with a zero timeout
        // so nothing ever blocks.
        for (const char* side : {"nil, {wrapped}", "{wrapped}, nil"}) {
            // The chunk returns how many values came back, whether the one returned is the wrapper
            // itself, and the error text.
            const std::string code = "local wrapped = {getfd = function() return " + descriptor + " end} "
                                     "local r, w, e = socket.select(" + side + ", 0) "
                                     "local got = #r + #w "
                                     "return got, got == 0 or (r[1] or w[1]) == wrapped, e";
            SCOPED_TRACE(code);
            const std::string result = eval(code);
            // A socket of this state's is writable at once; nothing of it is readable yet.
            const bool mineToRead = kind == "mine" && std::string(side) == "{wrapped}, nil";
            EXPECT_EQ(result, mineToRead ? "0 true timeout" : answers.at(kind));
        }
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

// The library asks a value for its descriptor again when it drops a dirty value from its set: each
// value is asked once, before the library runs, and the library sees only that answer.
TEST_F(GuardedSocketTest, SelectAsksEachValueOnce)
{
    // dirty answers true, so the library returns the value as readable at once. getfd answers this
    // state's socket the first time and 2^31 afterwards, which the guard would refuse. asked = 1
    // and a nil error show the library used only the first answer. r[shifty] shows the result is
    // keyed by value as well as listed.
    EXPECT_EQ(eval(R"(
        local mine = assert(socket.udp4()) assert(mine:setsockname('127.0.0.1', 0))
        local asked = 0
        local shifty = {getfd = function() asked = asked + 1 return asked == 1 and mine:getfd() or 2 ^ 31 end,
                        dirty = function() return true end}
        local r, w, e = socket.select({shifty}, nil, 0)
        return asked, #r, r[1] == shifty, r[shifty] ~= nil, #w, e
    )"),
              "1 1 true true 0 nil");
}

// An honest exchange: select wakes for data, for a value that wraps a socket, and at once for a
// socket whose buffer still holds data.
TEST_F(GuardedSocketTest, SelectOverLoopbackSockets)
{
    // The peer first has nothing to read, giving "0 timeout". After the client sends two lines,
    // the wrapper around the peer wakes alone, while the server has no pending connection. Reading
    // one line leaves "two" buffered, so the last select returns the peer at once, together with
    // the always-writable client.
    EXPECT_EQ(eval(R"(
        local server = assert(socket.tcp()) assert(server:bind('127.0.0.1', 0)) assert(server:listen(1))
        server:settimeout(5)
        local client = assert(socket.tcp()) client:settimeout(5)
        assert(client:connect(server:getsockname()))
        local peer = assert(server:accept()) peer:settimeout(5)
        local r, w, e = socket.select({peer}, nil, 0)
        local before = #r .. ' ' .. e
        assert(client:send('one\ntwo\n'))
        local wrapped = {getfd = function() return peer:getfd() end, dirty = function() return peer:dirty() end}
        r = socket.select({wrapped, server}, nil, 5)
        local woke = #r == 1 and r[1] == wrapped
        local line = peer:receive('*l')
        r, w, e = socket.select({peer}, {client}, 5)
        client:close() peer:close() server:close()
        return before, woke, line, r[1] == peer, w[1] == client, e
    )"),
              "0 timeout true one true true nil");
}

} // namespace
} // namespace VadiZov::testing
