/*
 * Listens on a loopback port that the system picks, accepts connections on one thread and answers
 * each on a thread of its own. The constructor binds before it starts the accepting thread, so the
 * port is known as soon as the object exists. The destructor raises the stop flag, closes the
 * listener to end the blocking accept, and joins the accepting thread before the answering ones,
 * because that thread adds to their list.
 */
#include "one_file_server.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace corvelle::testing {

OneFileServer::OneFileServer(std::string body, Delivery delivery)
    : m_body(std::move(body)), m_delivery(delivery) {
  WSADATA data{};
  WSAStartup(MAKEWORD(2, 2), &data);
  m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (m_listener == INVALID_SOCKET ||
      bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(m_listener, 8) != 0) {
    throw std::runtime_error("the test server could not listen on 127.0.0.1");
  }
  int length = sizeof(address);
  getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { serve(); });
}

OneFileServer::~OneFileServer() {
  m_stopping = true;
  closesocket(m_listener);
  if (m_thread.joinable()) m_thread.join();
  for (auto& answering : m_answers) answering.join();
  WSACleanup();
}

std::string OneFileServer::base_url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void OneFileServer::serve() {
  while (!m_stopping) {
    SOCKET client = accept(m_listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    m_answers.emplace_back([this, client] { answer(client); });
  }
}

void OneFileServer::answer(SOCKET client) {
  // The request's head, up to its blank line; its content does not matter.
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const int got = recv(client, buffer, sizeof(buffer), 0);
    if (got <= 0) break;
    request.append(buffer, got);
  }
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " + std::to_string(m_body.size()) +
      "\r\nConnection: close\r\n\r\n";
  // A HEAD request gets the head alone, still with the full body's Content-Length.
  const std::string reply = head + (request.rfind("HEAD ", 0) == 0 ? std::string() : m_body);
  ++m_started;
  // With a 100-byte head and a 1000-byte body the hold falls at byte 600. A HEAD reply is only 100
  // bytes, so it ends before any hold.
  const std::size_t held_at = m_delivery == Delivery::HoldHalfway
                                  ? std::min(reply.size(), head.size() + m_body.size() / 2)
                                  : reply.size();
  std::size_t sent = 0;
  while (sent < reply.size()) {
    if (sent >= held_at) {
      while (!m_released && !m_stopping) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The first sends stop exactly at the hold, so no later byte leaves before release() or the
    // destructor.
    const std::size_t until = sent < held_at ? held_at : reply.size();
    const int put = send(client, reply.data() + sent, static_cast<int>(until - sent), 0);
    if (put <= 0) break;
    sent += static_cast<std::size_t>(put);
  }
  ++m_served;
  shutdown(client, SD_SEND);
  closesocket(client);
}

}  // namespace corvelle::testing
