#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "ReparsePoints.h"

bool IsLinkReparseTag(std::uint32_t tag)
{
    return IsReparseTagNameSurrogate(tag) != 0;
}

bool IsLink(std::uint32_t attributes, std::uint32_t reparseTag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsLinkReparseTag(reparseTag);
}

bool ExamineHandle(void* handle, std::uint32_t& attributes, bool& link)
{
    FILE_ATTRIBUTE_TAG_INFO info;
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
        return false;
    attributes = info.FileAttributes;
    link = IsLink(info.FileAttributes, info.ReparseTag);
    return true;
}
