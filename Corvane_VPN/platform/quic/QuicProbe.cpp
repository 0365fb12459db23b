/*
 * Runs one QUIC version 1 client handshake with ngtcp2 and GnuTLS over a non-blocking UDP socket
 * and reports whether it completed with HTTP/3 agreed. start() queues setUp(), which builds the
 * socket, the connection and the TLS session and sends the first packets. After that the socket
 * notifier drives readPackets() and the timer drives onExpiry(); both feed ngtcp2, send what it
 * produces and arm the timer again. Results leave through finish(), where done_ lets only the
 * first one out.
 */
#include "platform/quic/QuicProbe.h"

#include <arpa/inet.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/InterfaceSocket.h"

namespace corvane {

namespace {

using namespace std::chrono_literals;

constexpr char kAlpn[] = "h3";
constexpr uint64_t kMaxDatagramFrameSize = 1200;
// Bounds the packets ngtcp2 builds and sizes the buffers it writes them into.
constexpr size_t kMaxUdpPayload = 1452;
// Larger than any UDP payload, so recvfrom() never cuts a datagram short.
constexpr size_t kReceiveBuffer = 65536;
constexpr size_t kDestinationCidLength = 18;
constexpr size_t kSourceCidLength = 17;
constexpr auto kIdleTimeout = 5s;
// TLS 1.3 only, with the ciphers and groups QUIC v1 allows.
constexpr char kPriorities[] =
    "%DISABLE_TLS13_COMPAT_MODE:NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:"
    "+AES-256-GCM:+CHACHA20-POLY1305:+AES-128-CCM:-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:"
    "+GROUP-SECP384R1:+GROUP-SECP521R1";

// ngtcp2 measures time by comparing these values, so every call must use the same clock, and one
// that never runs backwards.
ngtcp2_tstamp timestamp() {
  return static_cast<ngtcp2_tstamp>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The result points into `storage`, which must stay alive and unchanged while the address is in
// use.
ngtcp2_addr pathAddress(QByteArray& storage) {
  return ngtcp2_addr{reinterpret_cast<ngtcp2_sockaddr*>(storage.data()),
                     static_cast<ngtcp2_socklen>(storage.size())};
}

void randomBytes(uint8_t* destination, size_t length) {
  if (gnutls_rnd(GNUTLS_RND_RANDOM, destination, length) != 0) {
    // gnutls_rnd fails only when its generator is broken; refuse to go on with weak bytes.
    std::abort();
  }
}

void onRand(uint8_t* destination, size_t length, const ngtcp2_rand_ctx*) {
  randomBytes(destination, length);
}

// ngtcp2 chooses the length of the ID; the reset token belongs to that ID, and 0 reports success.
int onNewConnectionId(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t length, void*) {
  randomBytes(cid->data, length);
  cid->datalen = length;
  randomBytes(token, NGTCP2_STATELESS_RESET_TOKENLEN);
  return 0;
}

// The way from TLS back to QUIC: the session's pointer leads to connRef_, whose user_data is
// conn_.
ngtcp2_conn* connectionOf(ngtcp2_crypto_conn_ref* ref) {
  return static_cast<ngtcp2_conn*>(ref->user_data);
}

}  // namespace

QuicProbe::QuicProbe(QString serverName, QHostAddress address, quint16 port, QString interfaceName,
                     std::shared_ptr<gnutls_certificate_credentials_st> credentials,
                     QObject* parent)
    : QObject(parent),
      serverName_(std::move(serverName)),
      address_(std::move(address)),
      port_(port),
      interfaceName_(std::move(interfaceName)),
      credentials_(std::move(credentials)) {
  // Single shot, because ngtcp2's next deadline is asked for anew after each round of packets.
  expiry_.setSingleShot(true);
  expiry_.setTimerType(Qt::PreciseTimer);
  connect(&expiry_, &QTimer::timeout, this, &QuicProbe::onExpiry);
}

// The notifier goes before the descriptor it watches, and the connection before the session it
// refers to. The checks cover a probe whose set-up stopped halfway.
QuicProbe::~QuicProbe() {
  notifier_.reset();
  if (conn_ != nullptr) ngtcp2_conn_del(conn_);
  if (session_ != nullptr) gnutls_deinit(session_);
  if (fd_ >= 0) ::close(fd_);
}

// Gives null when the allocation fails, which setUp() reports as a failed handshake. The extra
// file adds to the system's trusted certificates and does not replace them.
std::shared_ptr<gnutls_certificate_credentials_st> QuicProbe::makeCredentials(
    const QString& extraCaFile) {
  gnutls_certificate_credentials_t credentials = nullptr;
  if (gnutls_certificate_allocate_credentials(&credentials) != GNUTLS_E_SUCCESS) return nullptr;
  // A session stores only the bare pointer, so each probe holds a share of its own until its
  // session is gone.
  std::shared_ptr<gnutls_certificate_credentials_st> owned(credentials,
                                                           gnutls_certificate_free_credentials);
  gnutls_certificate_set_x509_system_trust(credentials);
  if (!extraCaFile.isEmpty()) {
    const QByteArray path = QFile::encodeName(extraCaFile);
    gnutls_certificate_set_x509_trust_file(credentials, path.constData(), GNUTLS_X509_FMT_PEM);
  }
  return owned;
}

void QuicProbe::start() {
  // Queued, so that even an immediate failure is reported from the event loop; Qt drops the call
  // if the probe is destroyed first.
  QMetaObject::invokeMethod(this, &QuicProbe::setUp, Qt::QueuedConnection);
}

// Builds from the bottom up: socket, ngtcp2 connection, TLS session. A failing step reports false
// and leaves what already exists to the destructor.
void QuicProbe::setUp() {
  if (done_) return;
  if (credentials_ == nullptr) return finish(false);
  remoteAddress_ = InterfaceSocket::socketAddress(address_, port_);
  const int family = address_.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET;
  fd_ = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // The interface has to be set before connect(), which chooses the route and the local address.
  if (fd_ < 0 || !InterfaceSocket::bindToInterface(fd_, family, interfaceName_)) {
    return finish(false);
  }
  // A connected socket reports an ICMP "port unreachable" as ECONNREFUSED on the next read.
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(remoteAddress_.constData()),
                static_cast<socklen_t>(remoteAddress_.size())) != 0) {
    return finish(false);
  }
  // connect() has fixed the local address and port by now; ngtcp2 needs both ends to describe the
  // path.
  sockaddr_storage local{};
  socklen_t localLength = sizeof local;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
    return finish(false);
  }
  localAddress_ = QByteArray(reinterpret_cast<const char*>(&local), localLength);

  // Packet protection and TLS messages go to ngtcp2's crypto helpers; only random bytes, new
  // connection IDs and the completion notice are handled here.
  ngtcp2_callbacks callbacks{};
  callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
  callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  callbacks.handshake_completed = &QuicProbe::onHandshakeCompleted;
  callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
  callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
  callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
  callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
  callbacks.rand = onRand;
  callbacks.get_new_connection_id = onNewConnectionId;
  callbacks.update_key = ngtcp2_crypto_update_key_cb;
  callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;

  // The client invents the server's ID for its first packets, and the server's answer replaces it.
  // QUIC asks for at least 8 unpredictable bytes there; 18 are used.
  ngtcp2_cid destinationCid{};
  destinationCid.datalen = kDestinationCidLength;
  randomBytes(destinationCid.data, destinationCid.datalen);
  ngtcp2_cid sourceCid{};
  sourceCid.datalen = kSourceCidLength;
  randomBytes(sourceCid.data, sourceCid.datalen);

  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  settings.initial_ts = timestamp();
  settings.max_tx_udp_payload_size = kMaxUdpPayload;

  ngtcp2_transport_params params;
  ngtcp2_transport_params_default(&params);
  // What the server may send at first: three unidirectional streams with 128 * 1024 = 131072 bytes
  // each, and 1048576 bytes over the whole connection.
  params.initial_max_streams_uni = 3;
  params.initial_max_stream_data_bidi_local = 128 * 1024;
  params.initial_max_stream_data_uni = 128 * 1024;
  params.initial_max_data = 1024 * 1024;
  // ngtcp2 counts this in nanoseconds: 5 s becomes 5000000000.
  params.max_idle_timeout = std::chrono::nanoseconds(kIdleTimeout).count();
  params.max_datagram_frame_size = kMaxDatagramFrameSize;

  ngtcp2_path path{pathAddress(localAddress_), pathAddress(remoteAddress_), nullptr};
  // The last argument comes back as `userData` in onHandshakeCompleted().
  if (ngtcp2_conn_client_new(&conn_, &destinationCid, &sourceCid, &path, NGTCP2_PROTO_VER_V1,
                             &callbacks, &settings, &params, nullptr, this) != 0) {
    conn_ = nullptr;
    return finish(false);
  }

  // On the heap and owned by the probe, because the session keeps a pointer to it.
  connRef_ = std::make_unique<ngtcp2_crypto_conn_ref>();
  connRef_->get_conn = connectionOf;
  connRef_->user_data = conn_;
  // QUIC does not use the TLS EndOfEarlyData message, hence the last flag.
  if (gnutls_init(&session_, GNUTLS_CLIENT | GNUTLS_ENABLE_EARLY_DATA |
                                 GNUTLS_NO_END_OF_EARLY_DATA) != GNUTLS_E_SUCCESS) {
    session_ = nullptr;
    return finish(false);
  }
  // GnuTLS keeps pointing at the name for the life of the session.
  serverNameUtf8_ = serverName_.toUtf8();
  const QByteArray& serverName = serverNameUtf8_;
  const gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(kAlpn)),
                            static_cast<unsigned int>(std::strlen(kAlpn))};
  // Stops at the first call that fails. The configure call hands the session's secrets and
  // handshake messages to ngtcp2, since QUIC carries TLS without its record layer.
  if (gnutls_priority_set_direct(session_, kPriorities, nullptr) != GNUTLS_E_SUCCESS ||
      ngtcp2_crypto_gnutls_configure_client_session(session_) != 0 ||
      gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials_.get()) !=
          GNUTLS_E_SUCCESS ||
      gnutls_alpn_set_protocols(session_, &alpn, 1, GNUTLS_ALPN_MANDATORY) != GNUTLS_E_SUCCESS ||
      gnutls_server_name_set(session_, GNUTLS_NAME_DNS, serverName.constData(),
                             static_cast<size_t>(serverName.size())) != GNUTLS_E_SUCCESS) {
    return finish(false);
  }
  // Has to be in place before the first write, which starts the TLS handshake and with it the
  // hooks that look up the connection.
  gnutls_session_set_ptr(session_, connRef_.get());
  // Verification is part of the handshake: an untrusted or mismatching certificate fails it.
  gnutls_session_set_verify_cert(session_, serverName.constData(), 0);
  ngtcp2_conn_set_tls_native_handle(conn_, session_);

  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &QuicProbe::readPackets);
  // The first write produces the packets that open the handshake. On false, finish() has already
  // run and the timer must stay stopped.
  if (writePackets()) armExpiryTimer();
}

// Runs while ngtcp2 is still working on the connection, so it only sets a flag; readPackets()
// closes once that work has returned.
int QuicProbe::onHandshakeCompleted(ngtcp2_conn*, void* userData) {
  static_cast<QuicProbe*>(userData)->handshakeCompleted_ = true;
  return 0;
}

// Empties the socket before writing, so one round of packets answers everything that was waiting.
void QuicProbe::readPackets() {
  if (done_) return;
  std::array<uint8_t, kReceiveBuffer> buffer;
  for (;;) {
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t received = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EINTR) continue;
      return finish(false);  // ECONNREFUSED and the like
    }
    // A connected socket receives only from its peer, so the stored addresses describe the path
    // and `from` is not consulted.
    ngtcp2_path path{pathAddress(localAddress_), pathAddress(remoteAddress_), nullptr};
    ngtcp2_pkt_info info{};
    if (ngtcp2_conn_read_pkt(conn_, &path, &info, buffer.data(), static_cast<size_t>(received),
                             timestamp()) != 0) {
      return finish(false);  // includes a failed certificate check and a refused ALPN
    }
    // Checked after each packet: datagrams still unread no longer matter once the handshake is
    // complete.
    if (handshakeCompleted_) return closeAndFinish();
  }
  if (writePackets()) armExpiryTimer();
}

// Lets ngtcp2 act on the deadline that passed, such as a packet presumed lost; the write then
// sends what it wants repeated.
void QuicProbe::onExpiry() {
  if (done_) return;
  if (ngtcp2_conn_handle_expiry(conn_, timestamp()) != 0) return finish(false);
  if (writePackets()) armExpiryTimer();
}

// Sends until ngtcp2 has nothing more. False means finish() has already reported the failure, so
// callers must not arm the timer.
bool QuicProbe::writePackets() {
  std::array<uint8_t, kMaxUdpPayload> buffer;
  for (;;) {
    ngtcp2_path_storage storage;
    ngtcp2_path_storage_zero(&storage);
    ngtcp2_pkt_info info{};
    const ngtcp2_ssize written = ngtcp2_conn_write_pkt(conn_, &storage.path, &info, buffer.data(),
                                                       buffer.size(), timestamp());
    if (written < 0) {
      finish(false);
      return false;
    }
    if (written == 0) return true;
    // A datagram the kernel refuses (EAGAIN) counts as lost: QUIC sends it again.
    ::send(fd_, buffer.data(), static_cast<size_t>(written), 0);
  }
}

void QuicProbe::armExpiryTimer() {
  const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(conn_);
  // The largest value means that no deadline is pending.
  if (expiry == UINT64_MAX) return;
  const ngtcp2_tstamp now = timestamp();
  // Rounds up: 1200000 ns left becomes 2 ms, as 1 ms would fire before the deadline. A deadline
  // already past gives 0 and fires on the next pass of the event loop.
  const auto delay =
      expiry > now
          ? std::chrono::ceil<std::chrono::milliseconds>(std::chrono::nanoseconds(expiry - now))
          : 0ms;
  expiry_.start(delay);
}

void QuicProbe::closeAndFinish() {
  // The handshake counts only when the server chose "h3"; GnuTLS enforces that already with
  // the mandatory ALPN, checked again here so that a library change cannot slip past.
  gnutls_datum_t selected{};
  const bool h3 = gnutls_alpn_get_selected_protocol(session_, &selected) == GNUTLS_E_SUCCESS &&
                  selected.size == std::strlen(kAlpn) &&
                  std::memcmp(selected.data, kAlpn, selected.size) == 0;
  // Tell the server at once that the connection is over, so it keeps no state for it.
  std::array<uint8_t, kMaxUdpPayload> buffer;
  ngtcp2_path_storage storage;
  ngtcp2_path_storage_zero(&storage);
  ngtcp2_pkt_info info{};
  ngtcp2_connection_close_error error;
  ngtcp2_connection_close_error_default(&error);
  const ngtcp2_ssize written = ngtcp2_conn_write_connection_close(
      conn_, &storage.path, &info, buffer.data(), buffer.size(), &error, timestamp());
  // Best effort: the result stands whether or not this packet could be built or sent.
  if (written > 0) ::send(fd_, buffer.data(), static_cast<size_t>(written), 0);
  finish(h3);
}

void QuicProbe::finish(bool completed) {
  if (done_) return;
  // Set before the signal goes out, so a slot that leads back here finds the probe finished.
  done_ = true;
  expiry_.stop();
  if (notifier_ != nullptr) notifier_->setEnabled(false);
  emit finished(completed);
}

}  // namespace corvane
