#pragma once
// A WebView2 callback object (an event handler or a completion handler) made
// from a C++ callable. The web view keeps its own reference to it for as long
// as it may call it, so its life is reference counted the COM way.
#include <windows.h>

#include <atomic>
#include <utility>

namespace corvelle::webview2 {

// Every handler interface has one method, Invoke(first, second); its
// parameter types are read from the interface itself.
template <class Interface, class Callable, class Method = decltype(&Interface::Invoke)>
class ComHandler;

template <class Interface, class Callable, class First, class Second>
class ComHandler<Interface, Callable, HRESULT (STDMETHODCALLTYPE Interface::*)(First, Second)> final
    : public Interface {
 public:
  ComHandler(const IID& iid, Callable callable) : m_iid(iid), m_callable(std::move(callable)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, m_iid)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override { return m_callable(first, second); }

 private:
  const IID m_iid;
  Callable m_callable;
  std::atomic<ULONG> m_references{1};
};

// Owns one reference to a COM object; released when it goes.
template <class Interface>
class ComPointer {
 public:
  ComPointer() = default;
  // Takes over a reference the caller already holds.
  explicit ComPointer(Interface* adopted) : m_object(adopted) {}
  ComPointer(const ComPointer& other) : m_object(other.m_object) {
    if (m_object != nullptr) m_object->AddRef();
  }
  ComPointer(ComPointer&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  ComPointer& operator=(ComPointer other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  ~ComPointer() {
    if (m_object != nullptr) m_object->Release();
  }

  // Adds a reference of its own to a borrowed pointer.
  static ComPointer share(Interface* borrowed) {
    if (borrowed != nullptr) borrowed->AddRef();
    return ComPointer(borrowed);
  }

  Interface* get() const { return m_object; }
  Interface* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }
  // For out-parameters: releases what is held and hands out the slot.
  Interface** put() {
    *this = ComPointer();
    return &m_object;
  }

 private:
  Interface* m_object = nullptr;
};

// The handler as the interface the web view wants, holding one reference
// that the caller passes on (ComPointer) once the web view has taken its own.
template <class Interface, class Callable>
ComPointer<Interface> make_handler(const IID& iid, Callable callable) {
  return ComPointer<Interface>(new ComHandler<Interface, Callable>(iid, std::move(callable)));
}

}  // namespace corvelle::webview2
