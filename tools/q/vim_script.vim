{{! The start-up script q.exe gives vim (vim -S), filled by vim_script.cpp. }}
{{! {{name}} is a field; a {{#name}} ... {{/name}} section is kept only for }}
{{! the command it names; these {{! }} lines are notes that never reach vim. }}
" Editor macro from tvrepl/tvseek; q.exe removes this file when the editor ends.
{{! The pattern and the texts below are UTF-8, and so must vim's 'encoding' }}
{{! be: a C locale or a vimrc may have made it latin1. The terminal keeps }}
{{! the encoding it had. }}
if 1
  if &encoding !=# 'utf-8'
    if exists('+termencoding') && &termencoding ==# ''
      let &termencoding = &encoding
    endif
    set encoding=utf-8
  endif
endif
{{! :edit without a name reads the current file again, this time as said }}
{{! here whatever 'fileencodings' and 'fileformats' are. As CP437, writing }}
{{! converts back, so the bytes left alone come out as they went in; as }}
{{! UTF-8 (++bad=keep), the bytes that are not UTF-8 stay as they are (a BOM }}
{{! is vim's 'bomb' and written back). }}
silent edit ++enc={{encoding}} ++ff={{fileformat}}
scriptencoding utf-8
{{! A last line without a line end is written back without one: vim would }}
{{! add it, a byte the user never asked for. }}
if exists('+fixendofline')
  setlocal nofixendofline
endif
{{! :smagic so that 'magic' cannot change what the replacement means; 'e' so }}
{{! that a file without the text opens quietly instead of stopping on an }}
{{! error. }}
{{#replace}}
{{! 'gdefault' and 'edcompatible' would turn our g (or c) flag off. }}
if 1
  let s:gd = exists('&gdefault') ? &gdefault : 0
  let s:ed = exists('&edcompatible') ? &edcompatible : 0
  if s:gd | set nogdefault | endif
  if s:ed | set noedcompatible | endif
endif
{{! No match: the top of the file, not the last place edited. }}
1
{{! On a read-only buffer the first change brings vim's own warning, which }}
{{! from a script comes as an error, and next to the question of :s///c }}
{{! stops on "Press ENTER". There the warning is brought first, by a change }}
{{! that changes nothing, and the command runs as if typed. The command in }}
{{! quotes is the one below: only the fields hold quotes, doubled there. }}
if 1
  if &readonly
    let g:tvrepl_replace = '%smagic/{{quoted_pattern}}/{{quoted_replacement}}/gce'
    let g:tvrepl_restore = (s:gd ? 'set gdefault|' : '') . (s:ed ? 'set edcompatible|' : '') . 'unlet g:tvrepl_replace g:tvrepl_restore'
    call feedkeys(":call setline(1, getline(1)) | set nomodified\r", 'n')
    call feedkeys(":execute g:tvrepl_replace | execute g:tvrepl_restore\r", 'n')
    finish
  endif
endif
%smagic/{{pattern}}/{{replacement}}/gce
if 1
  if s:gd | set gdefault | endif
  if s:ed | set edcompatible | endif
endif
{{/replace}}
{{#find}}
{{! Counting the matches changes nothing but makes the pattern the last }}
{{! search, so that n finds the next one. }}
silent! %smagic/{{pattern}}//gne
if 1
  call cursor(1, 1)
  call search(@/, 'cW')
  silent! normal! zv
  let v:searchforward = 1
  finish
endif
{{! Only a vim built without expressions (vim-tiny) gets here: it goes to }}
{{! where q.exe found the first match itself. }}
{{position}}
{{/find}}
