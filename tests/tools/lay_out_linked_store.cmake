# A store whose leftover and package entries are Linux symbolic links to a folder outside it, as a
# disk image or a user could leave them; the Windows tool's remove and prune must never follow them.
# Made anew for every run, from Linux: Wine gives Windows programs no way to make such a link.
file(REMOVE_RECURSE ${OUT})
file(WRITE ${OUT}/victim/sub/keep.txt "outside the store")
file(MAKE_DIRECTORY ${OUT}/store)
file(CREATE_LINK ${OUT}/victim ${OUT}/store/.old-5-x SYMBOLIC)
file(CREATE_LINK ${OUT}/victim ${OUT}/store/7 SYMBOLIC)
