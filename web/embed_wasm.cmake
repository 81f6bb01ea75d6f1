# glassmag_embed(<target> <symbol> <file>) for WebAssembly objects: the same
# symbols as cmake/embed.cmake gives natively (<symbol> and <symbol>_end), in
# the wasm assembler's form, which needs a named data section and the size
# of each symbol.
function(glassmag_embed target symbol file)
  get_filename_component(abs ${file} ABSOLUTE)
  file(SIZE ${abs} size)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${abs})  # a new size needs a new source
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  file(WRITE ${out}.in
"// Generated: embeds ${abs}\n"
"__asm__(\".section .rodata.${symbol},\\\"\\\",@\\n\"\n"
"        \".globl ${symbol}\\n.globl ${symbol}_end\\n\"\n"
"        \".p2align 4\\n\"\n"
"        \"${symbol}:\\n.incbin \\\"${abs}\\\"\\n.size ${symbol}, ${size}\\n\"\n"
"        \"${symbol}_end:\\n.byte 0\\n.size ${symbol}_end, 1\\n\");\n")
  configure_file(${out}.in ${out} COPYONLY)
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS ${abs})
  target_sources(${target} PRIVATE ${out})
endfunction()
