#pragma once
// Minimal object model: the base classes the design derives from.

#include <functional>

#include "platform/Types.h"

namespace tamarack {

class TObject {
public:
    virtual ~TObject() = default;
    // The class name used in messages ("tObject %s not in item list").
    virtual const char* ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
public:
    // Copies Source into this object; falls back to Source->AssignTo(this).
    // Raises EConvertError "Cannot assign a X to a Y" when neither side knows the other.
    virtual void Assign(const TPersistent* Source);
    const char* ClassName() const override { return "TPersistent"; }

protected:
    virtual void AssignTo(TPersistent* Dest) const;
};

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner) : FOwner(AOwner) {}
    TComponent* Owner() const { return FOwner; }
    const String& Name() const { return FName; }
    void SetName(const String& Value) { FName = Value; }
    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t Value) { FTag = Value; }
    const char* ClassName() const override { return "TComponent"; }

private:
    TComponent* FOwner;
    String FName;
    intptr_t FTag = 0;
};

} // namespace tamarack
