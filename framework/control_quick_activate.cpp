// IQuickActivate: a container hands over its site and its sinks in one call.
#include "framework/control.h"

namespace talvex::fw {

STDMETHODIMP Control::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  if (!container || !control) return E_POINTER;
  // A larger structure is accepted, since the fields known here still lie at its start. A smaller
  // one would be read or written past its end.
  if (container->cbSize < sizeof(QACONTAINER) || control->cbSize < sizeof(QACONTROL)) return E_INVALIDARG;
  // The site comes first: a change of site ends in-place activity in the old container before the
  // new sinks are connected.
  HRESULT hr = SetClientSite(container->pClientSite);
  if (FAILED(hr)) return hr;
  if (container->pAdviseSink) {
    win::com_ptr<IAdviseSink> sink;
    // A sink that does not answer IAdviseSink is passed over, and activation goes on without it.
    if (SUCCEEDED(container->pAdviseSink->QueryInterface(IID_IAdviseSink, sink.put_void())))
      SetAdvise(DVASPECT_CONTENT, 0, sink.get());
  }
  // The cookie is zeroed before the attempt, so the container reads 0, meaning no connection, when
  // there is no sink or no connection point.
  control->dwPropNotifyCookie = 0;
  if (container->pPropertyNotifySink) {
    if (ConnectionPoint* point = points_.Get(IID_IPropertyNotifySink))
      point->Advise(container->pPropertyNotifySink, &control->dwPropNotifyCookie);
  }
  // Only where the class's default source interface has a connection point.
  control->dwEventCookie = 0;
  if (container->pUnkEventSink) {
    if (ConnectionPoint* point = points_.Get(source_)) point->Advise(container->pUnkEventSink, &control->dwEventCookie);
  }
  // Failure here does not fail the activation; GetMiscStatus zeroes the status before it asks the
  // registry.
  GetMiscStatus(DVASPECT_CONTENT, &control->dwMiscStatus);
  GetViewStatus(&control->dwViewStatus);
  control->dwPointerActivationPolicy = 0;
  return S_OK;
}

// Goes through SetExtent, so a new size also marks the control dirty and sends the change notices.
STDMETHODIMP Control::SetContentExtent(LPSIZEL size) { return SetExtent(DVASPECT_CONTENT, size); }

STDMETHODIMP Control::GetContentExtent(LPSIZEL size) { return GetExtent(DVASPECT_CONTENT, size); }

}  // namespace talvex::fw
