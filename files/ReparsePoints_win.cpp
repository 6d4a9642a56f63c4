/*
 * Sorts Windows reparse tags into links (name surrogates) and special files (an AF_UNIX socket,
 * WSL's FIFO and devices). IsLink and IsSpecialFile look at the tag only when the attributes carry
 * FILE_ATTRIBUTE_REPARSE_POINT. ExamineHandle reads both values from an open handle in one call.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "ReparsePoints.h"

bool IsLinkReparseTag(std::uint32_t tag)
{
    return IsReparseTagNameSurrogate(tag) != 0;
}

bool IsSpecialFileReparseTag(std::uint32_t tag)
{
    // winnt.h of some SDKs lacks WSL's tags: their values as Microsoft documents them.
    constexpr std::uint32_t lxFifo = 0x80000024, lxCharacterDevice = 0x80000025, lxBlockDevice = 0x80000026;
    return tag == IO_REPARSE_TAG_AF_UNIX || tag == lxFifo || tag == lxCharacterDevice || tag == lxBlockDevice;
}

bool IsSpecialFile(std::uint32_t attributes, std::uint32_t reparseTag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsSpecialFileReparseTag(reparseTag);
}

bool IsLink(std::uint32_t attributes, std::uint32_t reparseTag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsLinkReparseTag(reparseTag);
}

bool ExamineHandle(void* handle, std::uint32_t& attributes, bool& link)
{
    FILE_ATTRIBUTE_TAG_INFO info;
    // FileAttributeTagInfo gives attributes and tag together, so no separate query is needed for
    // the tag.
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
        return false;
    attributes = info.FileAttributes;
    link = IsLink(info.FileAttributes, info.ReparseTag);
    return true;
}
