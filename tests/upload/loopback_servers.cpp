#include "tests/upload/loopback_servers.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace upload {
namespace {

// A file that can't be opened gives an empty string, so a caller may poll for output that isn't
// there yet.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A port no one listens on now, for a server to take.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, so bind lets the kernel choose one and getsockname reads it back.
  // The socket is closed before returning, so that the server can bind the port itself.
  socklen_t length = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

// Makes a real connection and drops it at once, so the server sees a short-lived client for each
// successful probe.
bool Listens(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok =
      ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return ok;
}

// Tries up to 100 times with 50 ms between, about five seconds plus the time spent in `ready`. The
// first try comes before any sleep.
template <typename Ready>
bool WaitFor(Ready ready) {
  for (int i = 0; i < 100; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

// Goes through the shell, so callers can use && and redirections, but a path they put in single
// quotes must not contain one.
bool RunCommand(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

ServerProcess::~ServerProcess() { Stop(); }

// `argv` must end in a null pointer and begin with a full path, since execv doesn't search PATH.
// True means only that the fork worked: a program that can't be executed ends the child with
// status 127, which callers notice when their wait for the port runs out.
bool ServerProcess::Start(const char* const argv[],
                          const std::string& output_file) {
  pid_ = ::fork();
  if (pid_ < 0) return false;
  // The child leads its own process group, so Stop can reach the processes it starts in turn.
  if (pid_ == 0) {
    ::setpgid(0, 0);
    const int out =
        ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  return true;
}

void ServerProcess::Stop() {
  // Also makes a second Stop, or one after a failed fork, do nothing. Below, the negative pid
  // signals the whole group; the plain one covers a child that hasn't yet set up its group.
  // waitpid then keeps it from staying a zombie.
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// `port_` must be set before the call, as the wait probes it. A server that exits early is
// reported only after the full wait, with its log as the reason.
bool LoopbackServer::Launch(const char* const argv[], const std::string& log,
                            std::string& problem) {
  if (process_.Start(argv, log) && WaitFor([this] { return Listens(port_); })) {
    return true;
  }
  problem = std::string(argv[0]) + " did not start: " + ReadAll(log);
  return false;
}

std::string SshServer::User() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr ? entry->pw_name : "root";
}

// Both folders must end in '/', since names are appended directly, and `home` must exist, as only
// its .ssh/ is created here.
bool SshServer::Start(const std::string& folder, const std::string& home,
                      std::string& problem) {
  constexpr char kSshd[] = "/usr/sbin/sshd";
  if (::access(kSshd, X_OK) != 0) {
    problem = "no /usr/sbin/sshd (Debian's openssh-server)";
    return false;
  }
  // sshd's privilege separation needs its empty folder.
  ::mkdir("/run/sshd", 0755);
  const std::string ssh = home + ".ssh/";
  ::mkdir(ssh.c_str(), 0700);
  // Makes two key pairs: the server's host key, and the user's key in `home`, whose public half
  // serves below as the authorized keys file.
  if (!RunCommand("ssh-keygen -q -t ed25519 -N '' -f '" + folder +
                  "host_key' && ssh-keygen -q -t ed25519 -N '' -f '" + ssh +
                  "id_ed25519'")) {
    problem = "ssh-keygen failed";
    return false;
  }
  port_ = FreePort();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // sshd reads it. StrictModes is off so that sshd doesn't refuse the key over the ownership or
  // modes of the folders above it.
  std::ofstream(folder + "sshd_config")
      << "Port " << port_ << "\nListenAddress 127.0.0.1\n"
      << "HostKey " << folder << "host_key\nPidFile " << folder << "sshd.pid\n"
      << "AuthorizedKeysFile " << ssh << "id_ed25519.pub\n"
      << "StrictModes no\nPasswordAuthentication no\n"
      << "KbdInteractiveAuthentication no\nUsePAM no\n"
      << "PermitRootLogin prohibit-password\n"
      << "Subsystem sftp internal-sftp\nLogLevel ERROR\n";
  const std::string config = folder + "sshd_config";
  // -D keeps sshd in the foreground, so the forked pid remains the server's; -e sends its messages
  // to stderr, and so to the log.
  const char* const argv[] = {kSshd, "-D", "-e", "-f", config.c_str(), nullptr};
  if (!Launch(argv, folder + "sshd.log", problem)) return false;
  // A port other than 22 is looked up as [host]:port, so the entry must take this form.
  std::ofstream(ssh + "known_hosts")
      << "[127.0.0.1]:" << port_ << " " << ReadAll(folder + "host_key.pub");
  return true;
}

bool FtpServer::Start(const std::string& root, const std::string& work,
                      std::string& problem) {
  constexpr char kPython[] = "/usr/bin/python3";
  if (!RunCommand(std::string(kPython) +
                  " -c 'import pyftpdlib' 2>/dev/null")) {
    problem = "no pyftpdlib (Debian's python3-pyftpdlib)";
    return false;
  }
  const std::string output = work + "ftp.out";
  const char* const argv[] = {kPython,      TARNWELL_TEST_FTP_SERVER,
                              root.c_str(), "ann",
                              "secret",     nullptr};
  // Launch doesn't fit here, because the port isn't known beforehand: it is read from the server's
  // output on each try. While the file is empty atoi gives 0, and the wait goes on.
  if (!process_.Start(argv, output) || !WaitFor([&] {
        port_ = std::atoi(ReadAll(output).c_str());
        return port_ > 0 && Listens(port_);
      })) {
    problem = "the FTP server did not start: " + ReadAll(output);
    return false;
  }
  return true;
}

bool FtpsServer::Start(const std::string& root, const std::string& work,
                       std::string& problem) {
  constexpr char kVsftpd[] = "/usr/sbin/vsftpd";
  if (::access(kVsftpd, X_OK) != 0) {
    problem = "no /usr/sbin/vsftpd (Debian's vsftpd)";
    return false;
  }
  const passwd* ftp = ::getpwnam("ftp");
  // Root is needed to hand www/ to another user further down.
  if (::geteuid() != 0 || ftp == nullptr) {
    problem = "vsftpd needs root and its user \"ftp\"";
    return false;
  }
  // -nodes leaves the key unencrypted, so vsftpd can load it unattended. The subjectAltName lets a
  // client that verifies certificates match the bare IP address.
  if (!RunCommand("openssl req -x509 -newkey ec -pkeyopt "
                  "ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
                  "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                  "-keyout '" +
                  work + "key.pem' -out '" + work + "cert.pem' 2>/dev/null")) {
    problem = "openssl could not make a certificate";
    return false;
  }
  // The anonymous root may not be writable by its user; its www/ is.
  const std::string www = root + "www";
  const std::string empty = work + "vsftpd-empty";
  ::mkdir(www.c_str(), 0755);
  ::mkdir(empty.c_str(), 0755);
  if (::chmod(root.c_str(), 0755) != 0 ||
      ::chown(www.c_str(), ftp->pw_uid, ftp->pw_gid) != 0) {
    problem = "cannot hand " + www + " to the user ftp";
    return false;
  }
  port_ = FreePort();
  const std::string config = work + "vsftpd.conf";
  // background=NO keeps vsftpd as the forked process, so Stop finds it. With anon_root set to
  // `root`, clients see www/ directly below "/".
  std::ofstream(config)
      << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << port_
      << "\nbackground=NO\nlocal_enable=NO\nanonymous_enable=YES\n"
      << "anon_root=" << root << "\nno_anon_password=YES\n"
      << "write_enable=YES\nanon_upload_enable=YES\n"
      << "anon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
      << "anon_world_readable_only=NO\nanon_umask=022\n"
      << "secure_chroot_dir=" << empty
      << "\n"
      // Containers may refuse vsftpd's sandbox and namespaces.
      << "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
      << "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
      << "force_anon_data_ssl=YES\nssl_ciphers=HIGH\n"
      << "rsa_cert_file=" << work << "cert.pem\n"
      << "rsa_private_key_file=" << work << "key.pem\n";
  const char* const argv[] = {kVsftpd, config.c_str(), nullptr};
  return Launch(argv, work + "vsftpd.log", problem);
}

// Listens but never accepts: the kernel completes the handshake for queued clients, so they
// connect and then wait for a greeting that doesn't come.
SilentServer::SilentServer() {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(socket_, 16);
  ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() { ::close(socket_); }

}  // namespace upload
