# glassmag_embed(<target> <symbol> <file>)
# Links <file> into <target> as a read-only byte block reached through
#   extern "C" const unsigned char <symbol>[]; extern "C" const unsigned char <symbol>_end[];
# The bytes go in with the assembler's .incbin, so large assets cost no compile time.
function(glassmag_embed target symbol file)
  get_filename_component(abs ${file} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  if(EMSCRIPTEN)
    # WebAssembly objects: each data symbol in a named section, with its size.
    file(SIZE ${abs} size)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${abs})  # a new size, a new source
    file(WRITE ${out}.in
"// Generated: embeds ${abs}\n"
"__asm__(\".section .rodata.${symbol},\\\"\\\",@\\n\"\n"
"        \".globl ${symbol}\\n.globl ${symbol}_end\\n\"\n"
"        \".p2align 4\\n\"\n"
"        \"${symbol}:\\n.incbin \\\"${abs}\\\"\\n.size ${symbol}, ${size}\\n\"\n"
"        \"${symbol}_end:\\n.byte 0\\n.size ${symbol}_end, 1\\n\");\n")
  else()
    file(WRITE ${out}.in
"// Generated: embeds ${abs}\n"
"__asm__(\".section .rodata\\n\"\n"
"        \".global ${symbol}\\n.global ${symbol}_end\\n\"\n"
"        \".balign 16\\n\"\n"
"        \"${symbol}:\\n.incbin \\\"${abs}\\\"\\n\"\n"
"        \"${symbol}_end:\\n.byte 0\\n\"\n"
"        \".previous\\n\");\n")
  endif()
  configure_file(${out}.in ${out} COPYONLY)
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS ${abs})
  target_sources(${target} PRIVATE ${out})
endfunction()
