/* Stand-ins for a broken 7-Zip library: one without the entry point, one
   whose interfaces are built with a virtual destructor. */
#include <stdint.h>
#include <string.h>

#ifdef FAKE7Z_VIRTUAL_DESTRUCTOR
int32_t CreateObject(const void* classId, const void* iid, void** object) {
    (void)classId;
    (void)iid;
    *object = 0;
    return (int32_t)0x80004005u;
}

int32_t GetModuleProp(uint32_t property, void* value) {
    unsigned char* v = value;
    memset(v, 0, 16);
    if (property != 0)
        return 0;
    v[0] = 19; /* an unsigned 32-bit value: 1 */
    v[8] = 1;
    return 0;
}

void SysFreeString(void* text) {
    (void)text;
}
#else
int NotTheEntryPoint(void) {
    return 0;
}
#endif
