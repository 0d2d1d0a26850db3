// Root class with run-time class information and dynamic creation.
#pragma once

#include <windows.h>

class CObject;
class CArchive;

// One static record stands for one class and is identified by its address, so two records with the
// same name would still be different classes.
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema; // 0xFFFF for classes that are not serialisable
    // NULL marks a class that CreateObject cannot make, as with IMPLEMENT_DYNAMIC.
    CObject* (*m_pfnCreateObject)();
    // Next link towards the root; CObject's record holds NULL here, which ends the walk.
    CRuntimeClass* m_pBaseClass;

    // A new object of the class, or NULL when the class is not dynamically creatable.
    CObject* CreateObject();
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

class CObject {
public:
    static CRuntimeClass classCObject;

    // A derived class without the macros below inherits this override from its nearest base that
    // has them, and so reports that base's record.
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive&) {}

    BOOL IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

protected:
    CObject() = default;

private:
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

// Pastes the name onto "class": RUNTIME_CLASS(CStatic) gives (&CStatic::classCStatic). The
// argument must therefore be a plain class name without a namespace.
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// The access level stays public after the macro, so members that follow need their own specifier
// if they are to be hidden.
#define DECLARE_DYNAMIC(class_name)                                                                                    \
public:                                                                                                                \
    static CRuntimeClass class##class_name;                                                                            \
    virtual CRuntimeClass* GetRuntimeClass() const;

#define DECLARE_DYNCREATE(class_name)                                                                                  \
    DECLARE_DYNAMIC(class_name)                                                                                        \
    static CObject* CreateObject();

// Only the address of the base's record is stored, so it does not matter which source file's
// statics are set up first.
#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                                           \
    CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class class_name), wSchema, pfnNew,             \
                                                   RUNTIME_CLASS(base_class_name)};                                    \
    CRuntimeClass* class_name::GetRuntimeClass() const {                                                               \
        return RUNTIME_CLASS(class_name);                                                                              \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, NULL)

// The class needs a default constructor, because CreateObject passes no arguments. The caller owns
// the new object.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                                               \
    CObject* class_name::CreateObject() {                                                                              \
        return new class_name;                                                                                         \
    }                                                                                                                  \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)
