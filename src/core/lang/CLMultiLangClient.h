#pragma once

namespace velmaro {

// A window's language applier as the language data sees it: the data calls these after a
// language load (ApplyData), for a template export (UpdateData) and to drop the window's
// section (ClearData).
class ICLMultiLangClient {
public:
    virtual ~ICLMultiLangClient() = default;
    virtual void ApplyData() = 0;
    virtual void UpdateData() = 0;
    virtual void ClearData() = 0;
};

} // namespace velmaro
